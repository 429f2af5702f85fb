#pragma once

#include <cstdint>

#include "platform/core/Component.h"
#include "platform/core/MathTypes.h"
#include "platform/core/Enum.h"
#include "platform/core/WorldShape.h"
#include "platform/scene/Reflection.h"

namespace outpost {

// What a collider gives the navigation mesh built at load: ground to walk on, an obstacle
// to walk around, or nothing.
enum class NavMeshRole { None, Walkable, Obstacle };

}  // namespace outpost
OUTPOST_ENUM(outpost::NavMeshRole, None, Walkable, Obstacle)

namespace outpost {

class PhysicsWorld;
class RigidBody;
namespace physics_detail {
struct ColliderEntry;
}

// Base of the box, sphere and capsule colliders. A collider takes part in physics while it
// is enabled on an active object; it moves with the nearest rigid body on its object or its
// parents, or stands still where its transform puts it.
class Collider : public Component {
public:
    ~Collider() override;

    Vec3 center{0, 0, 0};  // local offset of the shape from the object's origin
    bool isTrigger = false;
    NavMeshRole navMesh = NavMeshRole::None;

    bool IsTrigger() const { return isTrigger; }
    void IsTrigger(bool value) { isTrigger = value; }

    virtual ColliderShape Shape() const = 0;
    // The shape where the transform puts it now.
    WorldShape ComputeWorldShape() const;
    // The body this collider moves with (on its object or a parent), or null.
    RigidBody* AttachedRigidbody() const;
    // Position in the order of joining the physics world (0 while out of it); queries list
    // colliders by it.
    uint32_t JoinOrder() const { return joinOrder_; }
    // The point of the shape closest to `point` (the point itself when inside).
    Vec3 ClosestPoint(const Vec3& point) const;

    void OnEnable() override;
    void OnDisable() override;
    void DumpState(nlohmann::json& out) const override;

    static void Reflect(Reflection<Collider>& r);

protected:
    virtual void FillShape(WorldShape& shape, const Vec3& lossyScale) const = 0;

private:
    friend class PhysicsWorld;
    PhysicsWorld* world_ = nullptr;
    physics_detail::ColliderEntry* entry_ = nullptr;
    uint32_t joinOrder_ = 0;
};

}  // namespace outpost
