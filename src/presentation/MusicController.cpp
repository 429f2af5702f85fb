/*
 * Keeps at most one of the two loops playing by comparing, every frame, what each source is doing
 * with what Wanted returns. No track state is stored here: the sources' own IsPlaying is the only
 * memory, so a loop that has fallen silent is started again on the next frame.
 */
#include "presentation/MusicController.h"

#include <nlohmann/json.hpp>

#include "level/WaveController.h"
#include "platform/app/World.h"
#include "presentation/FeedbackRules.h"

namespace outpost {

AudioSource* MusicController::Wanted() const {
    if (!IsSoundEnabled(world().prefs)) return nullptr;
    const WaveController* wave = _waveController.Get();
    // Without a wave controller the building loop is chosen, as between waves.
    return wave && wave->IsStartWave() ? battleMusic.Get() : buildMusic.Get();
}

void MusicController::OnFrame() {
    AudioSource* wanted = Wanted();
    for (AudioSource* loop : {buildMusic.Get(), battleMusic.Get()}) {
        if (!loop) continue;
        if (loop == wanted && !loop->IsPlaying()) loop->Play();
        // A null choice matches neither loop, so switching sound off stops both here.
        if (loop != wanted && loop->IsPlaying()) loop->Stop();
    }
}

void MusicController::OnDisable() {
    for (AudioSource* loop : {buildMusic.Get(), battleMusic.Get()})
        if (loop) loop->Stop();
}

void MusicController::Reflect(Reflection<MusicController>& r) {
    r.Field("buildMusic", &MusicController::buildMusic);
    r.Field("battleMusic", &MusicController::battleMusic);
    r.Field("_waveController", &MusicController::_waveController);
}

void MusicController::DumpState(nlohmann::json& out) const {
    // An empty name means silence.
    const AudioSource* playing = nullptr;
    for (const AudioSource* loop : {buildMusic.Get(), battleMusic.Get()})
        if (loop && loop->IsPlaying()) playing = loop;
    out["music"] = {{"playing", playing ? playing->clip.name : std::string()}};
}

}  // namespace outpost
