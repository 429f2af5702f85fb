#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/core/LayerMask.h"
#include "platform/core/MathTypes.h"
#include "platform/core/SceneSystem.h"
#include "platform/physics/Collision.h"

namespace outpost {

class Scene;
class Collider;
class RigidBody;

// Whether a query lists trigger volumes as well as solid colliders.
enum class QueryTriggers { Collide, Ignore };

// The scene's rigid-body world on Bullet. Each fixed step: poses moved by code are pushed to
// Bullet, Bullet steps, dynamic bodies write their poses back, then contact notifications go
// out (docs/physics.md has the rules: which pairs report, in which order, and the query order).
class PhysicsWorld : public SceneSystem {
public:
    explicit PhysicsWorld(Scene& scene);
    ~PhysicsWorld() override;

    // --- layers ---
    // The scene file's "layerCollisions" is read at each load; this changes it at run time.
    bool LayersCollide(int a, int b) const;
    void SetLayersCollide(int a, int b, bool collide);
    Vec3 Gravity() const;
    void SetGravity(const Vec3& g);

    // --- queries ---
    // Every collider on a layer of `mask` whose shape meets the sphere, in ascending join
    // order (the order colliders entered the physics world).
    std::vector<Collider*> OverlapSphere(const Vec3& center, float radius, LayerMask mask = LayerMask::All(),
                                         QueryTriggers triggers = QueryTriggers::Collide);
    void OverlapSphere(const Vec3& center, float radius, LayerMask mask, QueryTriggers triggers,
                       std::vector<Collider*>& out);
    // The nearest collider the ray meets within `maxDistance`.
    bool Raycast(const Vec3& origin, const Vec3& direction, float maxDistance, RaycastHit& hit,
                 LayerMask mask = LayerMask::All(), QueryTriggers triggers = QueryTriggers::Collide);

    // Every collider on a layer of `mask` that a sphere of `radius` meets on its way from
    // `from` to `to`, each once at its first touch, nearest first (ties in join order); those
    // it overlaps already at `from` come first, at distance 0. A shot sweeps its path each
    // frame with it, so nothing thinner than a frame's flight is passed through.
    void SweepSphereAll(const Vec3& from, const Vec3& to, float radius, LayerMask mask, QueryTriggers triggers,
                        std::vector<RaycastHit>& out);

    // Pushes poses, shapes and layers changed since the last step to Bullet. The step does it
    // itself; queries do it once per frame so they see this frame's moves.
    void SyncTransforms();

    // --- state for tests, the dump and the debug view ---
    size_t ColliderCount() const;
    size_t BodyCount() const;
    size_t TouchingPairCount() const;
    bool AreTouching(const Collider& a, const Collider& b) const;
    uint64_t StepCount() const;

    // --- the frame ---
    void OnFixedStep() override;
    void OnSceneLoaded() override;

    // Components call these from their enable and disable hooks.
    void AddCollider(Collider& c);
    void RemoveCollider(Collider& c);
    void AddBody(RigidBody& b);
    void RemoveBody(RigidBody& b);
    void BodyPropertiesChanged(RigidBody& b);
    void SetBodyVelocity(RigidBody& b, const Vec3& v, const Vec3& w);
    Vec3 BodyVelocity(const RigidBody& b) const;
    Vec3 BodyAngularVelocity(const RigidBody& b) const;
    void ApplyImpulse(RigidBody& b, const Vec3& impulse);
    Vec3 BodyPosition(const RigidBody& b) const;
    bool BodySleeping(const RigidBody& b) const;
    void WakeBody(RigidBody& b);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace outpost
