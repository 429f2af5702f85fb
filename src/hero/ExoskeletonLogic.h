#pragma once

#include <vector>

#include "level/SharedTypes.h"
#include "platform/core/Component.h"
#include "platform/scene/AssetRefs.h"
#include "platform/scene/Reflection.h"

namespace outpost {

class Animation;
class Animator;
class BoxCollider;
class MeshRenderer;
class NavAgent;

// The exoskeleton's body: it patrols its loop of waypoints on the navigation mesh while nobody
// rides it, stands still while its offer is open, is switched off while it is ridden (a child
// of the hero), and when its health runs out it flashes, explodes and comes back at its spawn
// point. Its animator has two layers: "stateAnimDown" for the legs, "stateAnimUp" for the upper
// body, both holding StateAnimExosceleton values.
class ExoskeletonLogic : public Component {
public:
    // How near a waypoint counts as reached, metres.
    static constexpr float kReachDistance = 5.0f;
    static constexpr float kFlashingSeconds = 3.0f;
    static constexpr float kExplosionSeconds = 0.5f;

    // --- set by the scene ---
    Ref<Animator> animator;
    std::vector<Ref<SceneObject>> points;
    Ref<SceneObject> placeToSpawn;
    Ref<BoxCollider> collider;
    Ref<SceneObject> trigger;
    Ref<SceneObject> healthBar;
    Ref<MeshRenderer> meshRenderer;
    Ref<Animation> animationFlashing;
    Template explosionEffect;
    std::vector<Ref<SceneObject>> trailExoskeleton;

    // --- run time ---
    int indexPoint = 0;
    Ref<NavAgent> _navMeshAgent;

    void OnEnable() override;

    void StartMovement();
    void StopMovement();
    // Switched off for the ride.
    void Merge();
    // Walks on from where it stands.
    void Respawn();
    void Death();
    void ChangeAnimationDown(StateAnimExosceleton state);
    void ChangeAnimationUp(StateAnimExosceleton state);
    // The body's collider and agent, its trigger and its own health bar, all on or all off.
    void SwitchBody(bool on);

    static void Reflect(Reflection<ExoskeletonLogic>& r);
    void DumpState(nlohmann::json& out) const override;

private:
    Sequence Walk();
    Sequence DeathSequence();
    void Detach();
    SceneObject* Waypoint() const;
};

}  // namespace outpost
