#pragma once

#include "platform/audio/AudioSource.h"
#include "platform/core/Component.h"
#include "platform/scene/Reflection.h"

namespace outpost {

class WaveController;

// The music under the game: the building loop while the base is built and the timer runs, the
// battle loop while a wave is fought. Music is a sound like any other: it plays only while
// "SoundEnable" reads exactly 1, checked every frame, so the sound switch stops and starts it.
// The win and lose stings duck it with the rest of the mix.
class MusicController : public Component {
public:
    Ref<AudioSource> buildMusic;
    Ref<AudioSource> battleMusic;
    Ref<WaveController> _waveController;

    void OnFrame() override;
    void OnDisable() override;

    // The loop that should be playing now; null when none should.
    AudioSource* Wanted() const;

    static void Reflect(Reflection<MusicController>& r);
    void DumpState(nlohmann::json& out) const override;
};

}  // namespace outpost
