#pragma once

#include <cstdint>

#include "platform/core/Component.h"
#include "platform/scene/AssetRefs.h"
#include "platform/scene/Reflection.h"

namespace outpost {

// A sound emitter. Play() starts the clip from its beginning; a one-shot stops by itself
// when the clip has played through. A `spatial` source is heard from where it stands: panned
// to its side of the listener and fading with distance, silent beyond `range` metres (a loop
// such as an engine is given a short range so only the nearby ones are heard). A source that
// `ducksOthers` (a win or lose sting) lowers the rest of the mix while it plays.
class AudioSource : public Component {
public:
    AudioClip clip;
    float volume = 1;
    bool loop = false;
    bool playOnAwake = false;
    bool spatial = false;
    float range = 40;
    bool ducksOthers = false;

    void Play();
    void Stop();
        bool IsPlaying() const;
    // Places the playing voice again where the source stands now (the audio system, each frame).
    void UpdatePlacement();
    int PlayCount() const { return playCount_; }

    void OnEnable() override;
    void OnDisable() override;

    static void Reflect(Reflection<AudioSource>& r);
    void DumpState(nlohmann::json& out) const override;

private:
    bool playing_ = false;
    double startedAt_ = 0;
    float length_ = 0;
    uint64_t voice_ = 0;
    int playCount_ = 0;
};

}  // namespace outpost
