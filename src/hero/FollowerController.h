#pragma once

#include "platform/core/Component.h"
#include "platform/core/MathTypes.h"
#include "platform/scene/Reflection.h"

namespace outpost {

// Keeps its object at a fixed offset from a target, tilted 40 degrees down with no turn.
class FollowerController : public Component {
public:
    Ref<SceneObject> target;
    Vec3 offset{0, 0, 0};

    void OnFrame() override;

    static void Reflect(Reflection<FollowerController>& r);
};

}  // namespace outpost
