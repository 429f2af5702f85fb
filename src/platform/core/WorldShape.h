#pragma once

#include "platform/core/MathTypes.h"

namespace outpost {

enum class ColliderShape { Box, Sphere, Capsule };

// A box, sphere or capsule placed in the world, scale applied: a collider's shape, and what
// the navigation mesh is cut from.
struct WorldShape {
    ColliderShape kind = ColliderShape::Box;
    Vec3 position{0};
    Quat rotation{1, 0, 0, 0};
    Vec3 halfExtents{0};   // box
    float radius = 0;      // sphere, capsule
    float halfHeight = 0;  // capsule: half the distance between the two cap centres (along local y)
};

}  // namespace outpost
