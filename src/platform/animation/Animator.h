#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/animation/AnimationClip.h"
#include "platform/core/Component.h"
#include "platform/scene/Reflection.h"

namespace outpost {

class AppContext;

// Something the animation system moves on once per frame, after the timed sequences.
class Animated {
public:
    virtual ~Animated() = default;
    virtual void Advance(float deltaTime) = 0;
};

// One layer of an animator: the integer parameter it follows and, per value, the clip it
// plays ("states": {"0": "idle", "1": "run"}). A value without a state leaves the pose as it is.
struct AnimatorLayer {
    std::string parameter;
    std::map<int, std::string> states;
    float blend = 0.1f;  // seconds of cross-fade into a new state
};

template <>
struct FieldCodec<AnimatorLayer> {
    static void Read(const nlohmann::json& j, AnimatorLayer& out, LoadContext& ctx);
};

// Drives an object's animation from integer parameters ("StateUp", "State"): game code sets
// them, each layer plays the clip of its parameter's value on the object's children, blending
// briefly from the previous pose, and the clips' events call operations of the components on
// this object. Authored as
//   { "type": "Animator", "parameters": {"State": 0},
//     "clips": { "idle": {...}, "run": {...} },
//     "layers": [ { "parameter": "State", "states": {"0": "idle", "1": "run"}, "blend": 0.1 } ] }
class Animator : public Component, public Animated {
public:
    std::map<std::string, int> parameters;
    std::map<std::string, AnimationClip> clips;
    std::vector<AnimatorLayer> layers;
    float speed = 1;

    void SetInteger(const std::string& name, int value) { parameters[name] = value; }
    int GetInteger(const std::string& name) const {
        auto it = parameters.find(name);
        return it == parameters.end() ? 0 : it->second;
    }
    // The clip a layer plays now ("" for none).
    std::string CurrentClip(size_t layer = 0) const;
    float CurrentTime(size_t layer = 0) const;

    void Advance(float deltaTime) override;
    void OnStart() override;

    static void Reflect(Reflection<Animator>& r);
    void DumpState(nlohmann::json& out) const override;

private:
    struct LayerState {
        bool entered = false;
        int value = 0;
        std::string clip;
        ClipPlayback playback;
        float blendTime = 0;
        float blendLength = 0;
    };
    std::vector<LayerState> state_;
};

// Plays one clip while it is enabled, from the start each time it is enabled (a flashing,
// a building rising).
class Animation : public Component, public Animated {
public:
    AnimationClip clip;
    bool playOnEnable = true;
    float speed = 1;

    void Play();
    void Stop();
    bool IsPlaying() const { return playing_ && !playback_.Finished(); }

    void OnEnable() override;
    void OnDisable() override { playing_ = false; }
    void Advance(float deltaTime) override;

    static void Reflect(Reflection<Animation>& r);
    void DumpState(nlohmann::json& out) const override;

private:
    ClipPlayback playback_;
    bool playing_ = false;
};

void RegisterAnimationTypes(AppContext& app);

}  // namespace outpost
