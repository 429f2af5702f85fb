#pragma once

#include "platform/core/Component.h"
#include "platform/core/MathTypes.h"
#include "platform/scene/Reflection.h"

namespace outpost {

class PhysicsWorld;
namespace physics_detail {
struct BodyEntry;
}

// A body simulated by physics: dynamic bodies move under gravity and contacts and write their
// pose to the transform after each physics step; kinematic bodies follow their transform
// (moved by code or agents) and push what they touch.
class RigidBody : public Component {
public:
    ~RigidBody() override;

    float mass = 1;
    float drag = 0;            // linear damping per second
    float angularDrag = 0.05f;
    bool useGravity = true;
    bool isKinematic = false;
    bool freezeRotationX = false;
    bool freezeRotationY = false;
    bool freezeRotationZ = false;
    bool freezePositionX = false;
    bool freezePositionY = false;
    bool freezePositionZ = false;
    Vec3 velocity{0};         // the scene file's start velocity; kept current while simulated
    Vec3 angularVelocity{0};  // radians per second

    Vec3 Velocity() const;
    void Velocity(const Vec3& value);
    Vec3 AngularVelocity() const;
    void AngularVelocity(const Vec3& value);
    bool IsKinematic() const { return isKinematic; }
    void IsKinematic(bool value);
    bool UseGravity() const { return useGravity; }
    void UseGravity(bool value);
    // A change of velocity now (mass-independent) or an impulse (mass-dependent).
    void AddVelocity(const Vec3& deltaV);
    void AddImpulse(const Vec3& impulse);
    // The pose the body was given at the last physics step (for kinematic bodies: where the
    // transform was then).
    Vec3 SimulatedPosition() const;
    // A dynamic body that has rested a while sleeps: physics skips it until something touches
    // it, code moves it or gives it a velocity or an impulse, or what it rests on changes.
    // Its contacts keep reporting Stay while it sleeps.
    bool IsSleeping() const;
    void WakeUp();
    // Mass, damping, gravity and constraints are read into the simulation again.
    void ApplyProperties();

    void OnEnable() override;
    void OnDisable() override;
    void DumpState(nlohmann::json& out) const override;

    static void Reflect(Reflection<RigidBody>& r);

private:
    friend class PhysicsWorld;
    PhysicsWorld* world_ = nullptr;
    physics_detail::BodyEntry* entry_ = nullptr;
};

}  // namespace outpost
