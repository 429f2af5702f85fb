/*
 * Each source drives at most one mixer voice: playing stores its id, placement updates use that
 * id, and stopping clears it. Whether the source counts as playing comes from the start time and
 * clip length kept here, not from the mixer.
 */
#include "platform/audio/AudioSource.h"

#include <nlohmann/json.hpp>

#include "platform/audio/AudioLog.h"
#include "platform/audio/AudioMixer.h"
#include "platform/core/AppContext.h"
#include "platform/core/Scene.h"

namespace outpost {

void AudioSource::Play() {
    if (!clip || !IsActiveAndEnabled()) return;
    AudioMixer& mixer = scene().app().Get<AudioMixer>();
    mixer.SetLog(&scene().app().AppState<AudioLog>());
    // A replay cuts off the source's earlier voice instead of layering over it.
    if (voice_) mixer.Stop(voice_);
    playing_ = true;
    startedAt_ = scene().time.unscaledTime;
    length_ = mixer.Clip(clip.name)->Seconds();
    ++playCount_;
        AudioMixer::PlayOptions options;
    // A source that is not spatial keeps the default placement, centred at full gain.
    if (spatial) options.placement = mixer.Place(transform().Position(), range);
    options.ducksOthers = ducksOthers;
    voice_ = mixer.Play(clip.name, volume, loop, scene().time.time, options);
}

void AudioSource::UpdatePlacement() {
    // A one-shot that has run out still holds its voice id, so the clock check keeps it from being
    // placed again.
    if (!spatial || !voice_ || !IsPlaying()) return;
    AudioMixer& mixer = scene().app().Get<AudioMixer>();
    mixer.SetPlacement(voice_, mixer.Place(transform().Position(), range));
}

void AudioSource::Stop() {
    playing_ = false;
    if (voice_) scene().app().Get<AudioMixer>().Stop(voice_);
    voice_ = 0;
}

// Judged by the clock rather than by the device, so headless runs and real ones agree.
bool AudioSource::IsPlaying() const {
    if (!playing_) return false;
    if (loop) return true;
    // A 2-second one-shot started at 10 is playing at 11.9 and over at 12.
    return scene().time.unscaledTime - startedAt_ < length_;
}

void AudioSource::OnEnable() {
    if (playOnAwake) Play();
}

// After this, enabling again restarts the clip only with playOnAwake, and from its beginning.
void AudioSource::OnDisable() { Stop(); }

void AudioSource::Reflect(Reflection<AudioSource>& r) {
    r.Field("clip", &AudioSource::clip);
    r.Field("volume", &AudioSource::volume);
    r.Field("loop", &AudioSource::loop);
        r.Field("playOnAwake", &AudioSource::playOnAwake);
    r.Field("spatial", &AudioSource::spatial);
    r.Field("range", &AudioSource::range);
    r.Field("ducksOthers", &AudioSource::ducksOthers);
    r.Method("Play", &AudioSource::Play);
    r.Method("Stop", &AudioSource::Stop);
}

void AudioSource::DumpState(nlohmann::json& out) const {
    out["audio"] = {{"clip", clip.name}, {"playing", IsPlaying()}, {"plays", playCount_}};
}

}  // namespace outpost
