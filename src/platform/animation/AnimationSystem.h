#pragma once

#include "platform/core/SceneSystem.h"

namespace outpost {

class Scene;

// Moves every live animator and animation on by the frame's scaled time, after the timed
// sequences and before the late hooks (so the camera rig sees this frame's pose).
class AnimationSystem : public SceneSystem {
public:
    explicit AnimationSystem(Scene& scene) : scene_(scene) {}
    void OnAfterSequences() override;

private:
    Scene& scene_;
};

}  // namespace outpost
