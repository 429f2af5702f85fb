/*
 * Sets the listener first because placements are computed against it, and advances the recording
 * last so its samples use this frame's placements.
 */
#include "platform/audio/AudioSystem.h"

#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioMixer.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/AppContext.h"
#include "platform/core/Scene.h"

namespace outpost {

void AudioSystem::OnAfterSequences() {
    AudioMixer& mixer = scene_.app().Get<AudioMixer>();
    if (const AudioListener* listener = scene_.FindFirst<AudioListener>()) {
        // The facing object supplies only the direction; the position stays the listener's own.
        const SceneObject* facing = listener->facing.Get();
        const Transform& turn = facing ? facing->transform : listener->transform();
        mixer.SetListener(listener->transform().Position(), turn.Rotation() * Vec3(1, 0, 0));
    }
    for (AudioSource* source : scene_.FindAll<AudioSource>()) source->UpdatePlacement();
    mixer.Advance(scene_.time.unscaledDeltaTime);
}

}  // namespace outpost
