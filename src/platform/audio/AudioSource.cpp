#include "platform/audio/AudioSource.h"

#include <nlohmann/json.hpp>

#include "platform/audio/AudioLog.h"
#include "platform/core/Scene.h"
#include "platform/core/World.h"

namespace outpost {

void AudioSource::Play() {
    if (!clip || !IsActiveAndEnabled()) return;
    playing_ = true;
    startedAt_ = scene().time.unscaledTime;
    ++playCount_;
    world().AppState<AudioLog>().played.push_back({clip.name, scene().time.time, volume});
}

void AudioSource::Stop() { playing_ = false; }

bool AudioSource::IsPlaying() const {
    if (!playing_) return false;
    if (loop) return true;
    const float length = world().AppState<AudioLog>().defaultClipLength;
    return scene().time.unscaledTime - startedAt_ < length;
}

void AudioSource::OnEnable() {
    if (playOnAwake) Play();
}

void AudioSource::OnDisable() { playing_ = false; }

void AudioSource::Reflect(Reflection<AudioSource>& r) {
    r.Field("clip", &AudioSource::clip);
    r.Field("volume", &AudioSource::volume);
    r.Field("loop", &AudioSource::loop);
    r.Field("playOnAwake", &AudioSource::playOnAwake);
    r.Method("Play", &AudioSource::Play);
    r.Method("Stop", &AudioSource::Stop);
}

void AudioSource::DumpState(nlohmann::json& out) const {
    out["audio"] = {{"clip", clip.name}, {"playing", IsPlaying()}, {"plays", playCount_}};
}

}  // namespace outpost
