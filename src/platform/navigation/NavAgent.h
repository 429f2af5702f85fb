#pragma once

#include <limits>

#include "platform/core/Component.h"
#include "platform/core/MathTypes.h"
#include "platform/scene/Reflection.h"

namespace outpost {

class NavigationWorld;

// Walks its object over the navigation mesh in the scene's crowd: it steers round the mesh's
// edges and the other agents, puts its object at mesh height plus `baseOffset` and turns it
// towards where it goes. Disabled, it leaves the crowd; enabled again it starts where its
// object stands.
class NavAgent : public Component {
public:
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();

    ~NavAgent() override;

    float speed = 3.5f;
    float angularSpeed = 120;  // degrees per second
    float acceleration = 8;
    float stoppingDistance = 0;
    float radius = 0.5f;
    float height = 2;
    float baseOffset = 0;  // the object's height above the mesh
    bool updateRotation = true;

    // A new goal; false when no point of the mesh is near it (the agent keeps its old goal).
    bool SetDestination(const Vec3& target);
    Vec3 Destination() const { return destination_; }
    bool HasDestination() const { return hasDestination_; }
    void ResetPath();
    bool IsStopped() const { return isStopped_; }
    void IsStopped(bool value);
    // Distance along the path to the goal; infinity while no path is known.
    float RemainingDistance() const;
    bool IsOnNavMesh() const;
    // Puts the agent on the mesh at `position` at once (the goal is kept).
    bool Warp(const Vec3& position);
    Vec3 Velocity() const;
    float BaseOffset() const { return baseOffset; }
    void BaseOffset(float value) { baseOffset = value; }

    void OnEnable() override;
    void OnDisable() override;
    void DumpState(nlohmann::json& out) const override;

    static void Reflect(Reflection<NavAgent>& r);

private:
    friend class NavigationWorld;
    NavigationWorld* world_ = nullptr;
    int crowdIndex_ = -1;
    bool hasDestination_ = false;
    bool isStopped_ = false;
    bool arrived_ = false;       // within the stopping distance: held still
    Vec3 destination_{0};
    Vec3 meshTarget_{0};
    unsigned int targetRef_ = 0;
    Vec3 lastWritten_{0};
    bool written_ = false;
    // The remaining distance is worked out on demand, once per move of the agent.
    mutable float remainingCache_ = kInfinity;
    mutable bool remainingValid_ = false;
};

}  // namespace outpost
