/*
 * Runs the exoskeleton body's patrol, ride and death through short sequences. StartMovement starts
 * Walk, which waits until the body is near the current waypoint, advances indexPoint and calls
 * StartMovement again, so the patrol is a chain of one-leg sequences. StopMovement cuts that
 * chain, while Merge and Respawn switch the body's parts off and on around a ride. Death leads
 * back into the same patrol from the first waypoint. References are checked before use, so an
 * unset part is skipped.
 */
#include "hero/ExoskeletonLogic.h"

#include <glm/geometric.hpp>
#include <nlohmann/json.hpp>

#include "platform/animation/Animator.h"
#include "platform/core/Scene.h"
#include "platform/navigation/NavAgent.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/MeshRenderer.h"

namespace outpost {

namespace {

void Show(const Ref<SceneObject>& o, bool shown) {
    if (SceneObject* object = o.Get()) object->SetActive(shown);
}

}  // namespace

// The agent is looked up before StartMovement, which needs it to release the stop and to set the
// first destination.
void ExoskeletonLogic::OnEnable() {
    _navMeshAgent = GetComponent<NavAgent>();
    StartMovement();
}

// Null covers an empty list, an index out of range and a waypoint that no longer exists; Walk
// takes it as the end of the patrol.
SceneObject* ExoskeletonLogic::Waypoint() const {
    if (indexPoint < 0 || indexPoint >= static_cast<int>(points.size())) return nullptr;
    return points[static_cast<size_t>(indexPoint)].Get();
}

void ExoskeletonLogic::StartMovement() {
    if (NavAgent* agent = _navMeshAgent.Get()) agent->IsStopped(false);
    ChangeAnimationDown(StateAnimExosceleton::Walk);
    ChangeAnimationUp(StateAnimExosceleton::Walk);
    StartSequence(Walk());
}

Sequence ExoskeletonLogic::Walk() {
    SceneObject* point = Waypoint();
    if (!point) co_return;  // no loop authored: it stands where it is
    const Ref<SceneObject> target(point);
    if (NavAgent* agent = _navMeshAgent.Get()) agent->SetDestination(point->transform.Position());
    // The predicate holds the waypoint by reference only: a temporary with a non-trivial
    // destructor in a co_await expression is not safe with every compiler we build with.
    const auto farFromIt = [this, &target] {
        // A waypoint that disappears during the walk makes this false, so the wait ends and the
        // patrol moves on to the next one.
        const SceneObject* p = target.Get();
        return p && glm::distance(transform().Position(), p->transform.Position()) > kReachDistance;
    };
    co_await WaitWhile(farFromIt);
    // With four waypoints the index runs 0, 1, 2, 3 and then back to 0; a single waypoint keeps it
    // at 0.
    indexPoint = indexPoint + 1 >= static_cast<int>(points.size()) ? 0 : indexPoint + 1;
    StartMovement();
}

void ExoskeletonLogic::StopMovement() {
    if (NavAgent* agent = _navMeshAgent.Get()) agent->IsStopped(true);
    ChangeAnimationDown(StateAnimExosceleton::Idle);
    ChangeAnimationUp(StateAnimExosceleton::Idle);
    // Ends the pending Walk; otherwise its wait could finish and StartMovement would set the body
    // walking again.
    StopAllSequences();
}

void ExoskeletonLogic::SwitchBody(bool on) {
    if (BoxCollider* box = collider.Get()) box->SetEnabled(on);
    if (NavAgent* agent = _navMeshAgent.Get()) agent->SetEnabled(on);
    Show(trigger, on);
    Show(healthBar, on);
}

void ExoskeletonLogic::Merge() { SwitchBody(false); }

void ExoskeletonLogic::Detach() {
    if (object().Parent()) transform().SetParent(nullptr, true);
}

// The agent must be on again before StartMovement gives it a destination. indexPoint is kept, so
// the patrol resumes towards the waypoint it was heading for before.
void ExoskeletonLogic::Respawn() {
    Detach();
    SwitchBody(true);
    StartMovement();
}

void ExoskeletonLogic::Death() {
    Detach();
    StartSequence(DeathSequence());
}

// The body returns after 3 + 0.5 = 3.5 seconds. A body that Merge switched off stays off until
// SwitchBody near the end, so its collider and trigger do not work during the flashing and the
// explosion.
Sequence ExoskeletonLogic::DeathSequence() {
    for (const Ref<SceneObject>& trail : trailExoskeleton) Show(trail, false);
    if (Animation* flashing = animationFlashing.Get()) flashing->Play();
    ChangeAnimationDown(StateAnimExosceleton::Death);
    ChangeAnimationUp(StateAnimExosceleton::Death);
    co_await WaitForSeconds(kFlashingSeconds);

    if (Animation* flashing = animationFlashing.Get()) flashing->Stop();
    if (explosionEffect) scene().Instantiate(explosionEffect, transform().Position(), Quat(1, 0, 0, 0));
    MeshRenderer* mesh = meshRenderer.Get();
    if (mesh) mesh->object().SetActive(false);
    co_await WaitForSeconds(kExplosionSeconds);

    // The body restarts at its spawn point, so the patrol begins again with the first waypoint.
    indexPoint = 0;
    if (SceneObject* spawn = placeToSpawn.Get()) transform().SetPosition(spawn->transform.Position());
    for (const Ref<SceneObject>& trail : trailExoskeleton) Show(trail, true);
    // The renderer is looked up again because it may have gone during the wait; the pointer taken
    // before it must not be reused.
    if ((mesh = meshRenderer.Get())) {
        mesh->object().SetActive(true);
        mesh->SetColor(Color{0, 0, 0, 0});
    }
    SwitchBody(true);
    ChangeAnimationDown(StateAnimExosceleton::Walk);
    ChangeAnimationUp(StateAnimExosceleton::Walk);
    StartMovement();
}

void ExoskeletonLogic::ChangeAnimationDown(StateAnimExosceleton state) {
    if (Animator* a = animator.Get()) a->SetInteger("stateAnimDown", static_cast<int>(state));
}

void ExoskeletonLogic::ChangeAnimationUp(StateAnimExosceleton state) {
    if (Animator* a = animator.Get()) a->SetInteger("stateAnimUp", static_cast<int>(state));
}

void ExoskeletonLogic::Reflect(Reflection<ExoskeletonLogic>& r) {
    r.Field("animator", &ExoskeletonLogic::animator);
    r.Field("points", &ExoskeletonLogic::points);
    r.Field("placeToSpawn", &ExoskeletonLogic::placeToSpawn);
    r.Field("collider", &ExoskeletonLogic::collider);
    r.Field("trigger", &ExoskeletonLogic::trigger);
    r.Field("healthBar", &ExoskeletonLogic::healthBar);
    r.Field("meshRenderer", &ExoskeletonLogic::meshRenderer);
    r.Field("animationFlashing", &ExoskeletonLogic::animationFlashing);
    r.Field("explosionEffect", &ExoskeletonLogic::explosionEffect);
    r.Field("trailExoskeleton", &ExoskeletonLogic::trailExoskeleton);
    r.Method("StartMovement", &ExoskeletonLogic::StartMovement);
    r.Method("StopMovement", &ExoskeletonLogic::StopMovement);
    r.Method("Merge", &ExoskeletonLogic::Merge);
    r.Method("Respawn", &ExoskeletonLogic::Respawn);
    r.Method("Death", &ExoskeletonLogic::Death);
    r.Method("ChangeAnimationDown", &ExoskeletonLogic::ChangeAnimationDown);
    r.Method("ChangeAnimationUp", &ExoskeletonLogic::ChangeAnimationUp);
}

void ExoskeletonLogic::DumpState(nlohmann::json& out) const {
    out["exoskeletonBody"] = {{"indexPoint", indexPoint}};
}

}  // namespace outpost
