/*
 * Holds a body's settings and velocities and passes changes on to the physics world while the body
 * is in one. The world_ pointer picks the path: when set, motion is read from and sent to the
 * world; when null, the component's own fields or transform serve instead, so a velocity set early
 * is kept. Enabling asks the scene's physics to add the body; disabling and destruction ask for
 * its removal.
 */
#include "platform/physics/RigidBody.h"

#include <nlohmann/json.hpp>

#include "platform/core/Scene.h"
#include "platform/physics/PhysicsWorld.h"

namespace outpost {

RigidBody::~RigidBody() {
    if (world_) world_->RemoveBody(*this);
}

void RigidBody::Reflect(Reflection<RigidBody>& r) {
    r.Field("mass", &RigidBody::mass);
    r.Field("drag", &RigidBody::drag);
    r.Field("angularDrag", &RigidBody::angularDrag);
    r.Field("useGravity", &RigidBody::useGravity);
    r.Field("isKinematic", &RigidBody::isKinematic);
    r.Field("freezeRotationX", &RigidBody::freezeRotationX);
    r.Field("freezeRotationY", &RigidBody::freezeRotationY);
    r.Field("freezeRotationZ", &RigidBody::freezeRotationZ);
    r.Field("freezePositionX", &RigidBody::freezePositionX);
    r.Field("freezePositionY", &RigidBody::freezePositionY);
    r.Field("freezePositionZ", &RigidBody::freezePositionZ);
    r.Field("velocity", &RigidBody::velocity);
    r.Field("angularVelocity", &RigidBody::angularVelocity);
}

void RigidBody::OnEnable() {
    if (PhysicsWorld* w = scene().physics) w->AddBody(*this);
}

void RigidBody::OnDisable() {
    if (world_) world_->RemoveBody(*this);
}

Vec3 RigidBody::Velocity() const { return world_ ? world_->BodyVelocity(*this) : velocity; }

void RigidBody::Velocity(const Vec3& value) {
    velocity = value;
    // SetBodyVelocity takes both velocities, so the current spin is passed along with the new
    // linear one.
    if (world_) world_->SetBodyVelocity(*this, velocity, AngularVelocity());
}

Vec3 RigidBody::AngularVelocity() const { return world_ ? world_->BodyAngularVelocity(*this) : angularVelocity; }

void RigidBody::AngularVelocity(const Vec3& value) {
    angularVelocity = value;
    if (world_) world_->SetBodyVelocity(*this, Velocity(), angularVelocity);
}

void RigidBody::IsKinematic(bool value) {
    if (isKinematic == value) return;
    isKinematic = value;
    ApplyProperties();
}

void RigidBody::UseGravity(bool value) {
    if (useGravity == value) return;
    useGravity = value;
    ApplyProperties();
}

void RigidBody::AddVelocity(const Vec3& deltaV) { Velocity(Velocity() + deltaV); }

// Outside a world the impulse is turned into velocity here: 6 along y on a mass of 2 adds 3. With
// a mass of zero or less it is dropped, which avoids dividing by zero.
void RigidBody::AddImpulse(const Vec3& impulse) {
    if (world_)
        world_->ApplyImpulse(*this, impulse);
    else if (mass > 0)
        velocity += impulse / mass;
}

Vec3 RigidBody::SimulatedPosition() const { return world_ ? world_->BodyPosition(*this) : transform().Position(); }

bool RigidBody::IsSleeping() const { return world_ && world_->BodySleeping(*this); }

void RigidBody::WakeUp() {
    if (world_) world_->WakeBody(*this);
}

// Code that writes mass, drag or a freeze flag directly must call this afterwards, as those fields
// have no setter to do it.
void RigidBody::ApplyProperties() {
    if (world_) world_->BodyPropertiesChanged(*this);
}

void RigidBody::DumpState(nlohmann::json& out) const {
    const Vec3 v = Velocity();
    out["rigidbody"] = {{"velocity", {v.x, v.y, v.z}}, {"isKinematic", isKinematic}};
}

}  // namespace outpost
