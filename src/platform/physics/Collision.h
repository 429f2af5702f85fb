#pragma once

#include <vector>

#include "platform/core/MathTypes.h"

namespace outpost {

class Collider;
class RigidBody;
class SceneObject;

struct ContactPoint {
    Vec3 point{0};
    Vec3 normal{0};        // points from the other collider towards the receiver
    float separation = 0;  // negative while the two interpenetrate
};

// A solid contact as one side sees it: everything named here belongs to the other side.
struct Collision {
    Collider* collider = nullptr;
    RigidBody* rigidbody = nullptr;  // the body the other collider moves with, if any
    Vec3 relativeVelocity{0};        // other's velocity minus the receiver's
    std::vector<ContactPoint> contacts;

    SceneObject& Object() const;  // the other collider's object
};

struct RaycastHit {
    Collider* collider = nullptr;
    Vec3 point{0};
    Vec3 normal{0};
    float distance = 0;
};

}  // namespace outpost
