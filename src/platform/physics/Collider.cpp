/*
 * Joins colliders to the scene's physics world and works out their shapes. Enabling joins when the
 * scene has a world; disabling and destruction leave through world_. ComputeWorldShape takes the
 * pose from the transform and the sizes from the derived FillShape, and ClosestPoint builds on
 * that fresh result.
 */
#include "platform/physics/Collider.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/core/Scene.h"
#include "platform/physics/Collision.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"

namespace outpost {

SceneObject& Collision::Object() const { return collider->object(); }

Collider::~Collider() {
    if (world_) world_->RemoveCollider(*this);
}

void Collider::Reflect(Reflection<Collider>& r) {
    r.Field("center", &Collider::center, -kMaxWorldCoordinate, kMaxWorldCoordinate);
    r.Field("isTrigger", &Collider::isTrigger);
    r.Field("navMesh", &Collider::navMesh);
}

void Collider::OnEnable() {
    if (PhysicsWorld* w = scene().physics) w->AddCollider(*this);
}

void Collider::OnDisable() {
    if (world_) world_->RemoveCollider(*this);
}

WorldShape Collider::ComputeWorldShape() const {
    WorldShape s;
    s.kind = Shape();
    const Transform& t = transform();
    s.position = t.TransformPoint(center);
    s.rotation = t.Rotation();
    // Mirrored objects have negative scale; the absolute value keeps sizes positive.
    const Vec3 scale = glm::abs(t.LossyScale());
    FillShape(s, scale);
    return s;
}

RigidBody* Collider::AttachedRigidbody() const {
    // Nearest object first; a disabled body is passed over and the search continues upward.
    for (const SceneObject* o = &object(); o; o = o->Parent())
        for (auto& c : o->Components())
            if (auto* b = dynamic_cast<RigidBody*>(c.get()); b && b->IsActiveAndEnabled()) return b;
    return nullptr;
}

Vec3 Collider::ClosestPoint(const Vec3& point) const {
    const WorldShape s = ComputeWorldShape();
    const Vec3 local = glm::inverse(s.rotation) * (point - s.position);
    Vec3 q;
    switch (s.kind) {
        case ColliderShape::Box:
            q = glm::clamp(local, -s.halfExtents, s.halfExtents);
            break;
        case ColliderShape::Sphere: {
            const float len = glm::length(local);
            // At the centre len is 0 and the first branch is taken, so nothing divides by zero.
            q = len <= s.radius ? local : local * (s.radius / len);
            break;
        }
        case ColliderShape::Capsule: {
            // Nearest point of the middle segment. With halfHeight and radius 0.5, local (3, 0.2,
            // 0) gives axis (0, 0.2, 0) and q (0.5, 0.2, 0).
            const Vec3 axis(0, std::clamp(local.y, -s.halfHeight, s.halfHeight), 0);
            const Vec3 d = local - axis;
            const float len = glm::length(d);
            q = len <= s.radius ? local : axis + d * (s.radius / len);
            break;
        }
    }
    return s.position + s.rotation * q;
}

void Collider::DumpState(nlohmann::json& out) const {
    nlohmann::json j;
    j["type"] = TypeName();
    j["enabled"] = Enabled();
    j["isTrigger"] = isTrigger;
    // The first push_back turns the absent entry into an array.
    out["colliders"].push_back(std::move(j));
}

}  // namespace outpost
