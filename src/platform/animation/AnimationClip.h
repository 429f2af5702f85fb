#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/core/MathTypes.h"
#include "platform/core/Ref.h"
#include "platform/core/Enum.h"
#include "platform/scene/FieldCodec.h"

namespace outpost {

enum class AnimatedProperty { Position, Rotation, Scale, Active };
}  // namespace outpost
OUTPOST_ENUM(outpost::AnimatedProperty, Position, Rotation, Scale, Active)

namespace outpost {

class Component;
class SceneObject;

// One animated value of one object: keyframes of local position, local rotation (Euler
// degrees, interpolated along the shortest arc), local scale, or the object's active flag
// (x > 0.5 shows it; held, not interpolated). `path` names the object below the animated
// root ("" is the root itself, "Body/ArmL" a grandchild).
struct AnimationCurve {
    struct Key {
        float time = 0;
        Vec3 value{0, 0, 0};
    };
    std::string path;
    AnimatedProperty property = AnimatedProperty::Position;
    std::vector<Key> keys;  // by time

    Vec3 Sample(float time) const;
    // A rotation curve's value as a quaternion (the keys' Euler angles, slerped).
    Quat SampleRotation(float time) const;
};

// A call made when the clip's time passes `time`: a public operation of a component on the
// animated object, bound with constant arguments like any listener of the scene.
struct AnimationEvent {
    float time = 0;
    std::string component;
    std::string method;
    std::function<void(Component&)> call;
};

// Keyframe clip. Authored in scene and template files as
//   { "length": 0.6, "loop": true,
//     "curves": [ { "path": "LegL", "property": "Rotation", "keys": [[0, [30,0,0]], [0.3, [-30,0,0]]] } ],
//     "events": [ { "time": 0.3, "component": "MovementPlayer", "method": "PlaySound", "args": [] } ] }
// Without "length" a clip lasts until its last key or event.
struct AnimationClip {
    float length = 0;
    bool loop = false;
    std::vector<AnimationCurve> curves;
    std::vector<AnimationEvent> events;  // by time
};

// Where a clip is playing: time, and the objects its curves drive (resolved once).
class ClipPlayback {
public:
    void Start(const AnimationClip* clip, SceneObject& root);
    const AnimationClip* Clip() const { return clip_; }
    float Time() const { return time_; }
    bool Finished() const;
    // Moves the time on by dt, calls the events passed on `root`'s components; returns false
    // when an event took the root out of play (disabled or destroyed it).
    bool Advance(float dt, SceneObject& root, const Component& owner);
    // Writes the clip's pose at the current time, mixed with `from` by weight w (0..1) where
    // a blend is running.
    void Apply(float weight);
    // The present local pose of every driven object, to blend from.
    void Capture();

private:
    struct Target {
        Ref<SceneObject> object;
        Vec3 fromPosition{0}, fromScale{1};
        Quat fromRotation{1, 0, 0, 0};
    };
    const AnimationClip* clip_ = nullptr;
    std::vector<Target> targets_;  // one per curve
    float time_ = 0;
    bool eventsAtStartDue_ = true;
};

template <>
struct FieldCodec<AnimationClip> {
    static void Read(const nlohmann::json& j, AnimationClip& out, LoadContext& ctx);
};

}  // namespace outpost
