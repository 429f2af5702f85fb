/*
 * Holds one agent's goal and passes its requests on to the NavigationWorld whose crowd it walks
 * in. `world_` is the link between them: enabling asks the scene's navigation to add the agent,
 * disabling or destroying it asks for removal. While the link is null, queries answer infinity,
 * false or zero velocity. Changes to the goal or the stopped state are stored here first and then
 * announced through AgentChanged.
 */
#include "platform/navigation/NavAgent.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/core/Scene.h"
#include "platform/navigation/NavigationWorld.h"

namespace outpost {

NavAgent::~NavAgent() {
    if (world_) world_->RemoveAgent(*this);
}

void NavAgent::Reflect(Reflection<NavAgent>& r) {
    r.Field("speed", &NavAgent::speed);
    r.Field("angularSpeed", &NavAgent::angularSpeed);
    r.Field("acceleration", &NavAgent::acceleration);
    r.Field("stoppingDistance", &NavAgent::stoppingDistance);
    r.Field("radius", &NavAgent::radius);
    r.Field("height", &NavAgent::height);
    r.Field("baseOffset", &NavAgent::baseOffset);
    r.Field("updateRotation", &NavAgent::updateRotation);
}

void NavAgent::OnEnable() {
    if (NavigationWorld* w = scene().navigation) w->AddAgent(*this);
}

void NavAgent::OnDisable() {
    if (world_) world_->RemoveAgent(*this);
}

bool NavAgent::SetDestination(const Vec3& target) {
    unsigned int ref = 0;
    Vec3 onMesh(0);
    if (world_ && world_->HasMesh()) {
        // Fails before any field is written, which is what leaves the old goal intact.
        if (!world_->FindTarget(target, ref, onMesh)) return false;
    } else if (!world_) {
        return false;
    }
    // The point as asked for, which Destination and the dump report; `meshTarget_` is the point
    // found for it on the mesh.
    destination_ = target;
    meshTarget_ = onMesh;
    targetRef_ = ref;  // 0 until the mesh exists: looked up when the agent is placed
    hasDestination_ = true;
    arrived_ = false;
    world_->AgentChanged(*this);
    return true;
}

void NavAgent::ResetPath() {
    // `destination_` keeps its last value, so HasDestination must be asked before it is believed.
    hasDestination_ = false;
    arrived_ = false;
    targetRef_ = 0;
    if (world_) world_->AgentChanged(*this);
}

void NavAgent::IsStopped(bool value) {
    if (isStopped_ == value) return;
    isStopped_ = value;
    // Resuming drops the arrived state as well, so an agent held at its goal is not kept still by
    // it.
    if (!value) arrived_ = false;
    if (world_) world_->AgentChanged(*this);
}

float NavAgent::RemainingDistance() const { return world_ ? world_->RemainingDistance(*this) : kInfinity; }

bool NavAgent::IsOnNavMesh() const { return world_ && world_->IsOnMesh(*this); }

bool NavAgent::Warp(const Vec3& position) { return world_ && world_->Warp(*this, position); }

Vec3 NavAgent::Velocity() const { return world_ ? world_->AgentVelocity(*this) : Vec3(0); }

void NavAgent::DumpState(nlohmann::json& out) const {
    nlohmann::json j;
    j["enabled"] = Enabled();
    j["destination"] = hasDestination_ ? nlohmann::json{destination_.x, destination_.y, destination_.z} : nlohmann::json();
    const float left = RemainingDistance();
    // JSON has no number for infinity and the library would write null, so it is spelled out as a
    // word.
    j["remainingDistance"] = std::isfinite(left) ? nlohmann::json(left) : nlohmann::json("Infinity");
    j["isStopped"] = isStopped_;
    j["isOnNavMesh"] = IsOnNavMesh();
    out["navAgent"] = std::move(j);
}

}  // namespace outpost
