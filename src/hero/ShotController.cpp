/*
 * Turns the hero towards the nearest detected enemy while it stands still, and fires for as long
 * as a unit or building stays in the trigger. The two halves run on separate callbacks: the frame
 * update refreshes the detected list and aims, while trigger contact fires. They meet in
 * isHaveEnemy, which firing raises and an empty detection sphere lowers, so mere detection does
 * not start the aiming. The rate of fire hangs on isCanShot, closed by each shot and reopened by
 * the cooldown sequence.
 */
#include "hero/ShotController.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>
#include <nlohmann/json.hpp>

#include "buildings/CompleteBuildingController.h"
#include "hero/MovementPlayer.h"
#include "hero/PlayerController.h"
#include "level/SharedTypes.h"
#include "platform/animation/Animator.h"
#include "platform/app/World.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Scene.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "presentation/FeedbackRules.h"
#include "units/BotController.h"

namespace outpost {

namespace {

// Normalised linear interpolation along the shorter way round.
Quat Nlerp(const Quat& from, Quat to, float t) {
    // A long frame can push t past 1: speed 10 over 0.2 s gives 2, which would swing beyond the
    // target without the clamp.
    t = std::clamp(t, 0.0f, 1.0f);
    // A quaternion and its negative are the same rotation, so flipping the sign on a negative dot
    // product picks the shorter arc.
    if (glm::dot(from, to) < 0) to = -to;
    // Blending unit quaternions shortens them: halfway between rotations 90 degrees apart the
    // length is about 0.92, hence the normalising.
    return glm::normalize(from * (1.0f - t) + to * t);
}

}  // namespace

// --- detection and aim --------------------------------------------------------------------

void ShotController::OnFrame() {
    // Detection must come first, so that the flag is judged on this frame's list. The flag
    // outlasts the trigger contact while anything remains in the sphere.
    Detect();
    if (hitColliders.empty()) isHaveEnemy = false;
    const bool moving = _movementPlayer && _movementPlayer->IsMoving();
    if (!moving && isHaveEnemy)
        Aim();
    else
        HideTarget();
}

// Without physics the list stays empty, which also makes OnFrame drop isHaveEnemy.
void ShotController::Detect() {
    hitColliders.clear();
    PhysicsWorld* physics = scene().physics;
    if (!physics) return;
    const SceneObject* centre = hitCollidersPosition.Get();
    const Vec3 at = centre ? centre->transform.Position() : transform().Position();
    // Bodies only: a building's detection zone is no target to turn to.
    physics->OverlapSphere(at, radiusDetect, layerMaskEnemy, QueryTriggers::Ignore, queryBuffer_);
    for (Collider* c : queryBuffer_) hitColliders.emplace_back(c);
}

void ShotController::Aim() {
    if (hitColliders.empty() || !hitColliders.front()) return;
    const Vec3 gun = transform().Position();
    distance = std::numeric_limits<float>::max();
    nearestCollider = nullptr;
    for (const Ref<Collider>& c : hitColliders) {
        const Collider* collider = c.Get();
        if (!collider) continue;
        // Measured to the object's origin, not the collider's surface. On equal distances the
        // earlier entry wins.
        currentDistance = glm::distance(gun, collider->object().transform.Position());
        if (currentDistance < distance) {
            distance = currentDistance;
            nearestCollider = c;
        }
    }
    const Collider* nearest = nearestCollider.Get();
    if (!nearest) return;
    const Vec3 target = nearest->object().transform.Position();
    if (MovementPlayer* movement = _movementPlayer.Get()) {
        Transform& body = movement->transform();
        const Vec3 to = target - body.Position();
        // Straight above or below the hero there is no direction to face: keep the heading.
        if (to.x != 0 || to.z != 0) {
            const Vec3 euler = EulerFromQuat(body.Rotation());
            // Yaw 0 faces +z: an offset of (1, 0, 0) gives 90 degrees and (0, 0, -1) gives 180.
            // Height is ignored, so the body does not tilt.
            const float yaw = glm::degrees(std::atan2(to.x, to.z));
            const Quat wanted = QuatFromEuler(Vec3(euler.x, yaw, euler.z));
            // Each frame covers a share of the remaining turn, so it slows near the end: speed 5
            // at 0.02 s closes about a tenth.
            body.SetRotation(Nlerp(body.Rotation(), wanted, speedRotation * scene().time.deltaTime));
        }
    }
    if (SceneObject* marker = regionTarget.Get()) {
        if (!marker->ActiveSelf()) marker->SetActive(true);
        marker->transform.SetPosition(target);
    }
}

void ShotController::HideTarget() {
    if (SceneObject* marker = regionTarget.Get(); marker && marker->ActiveSelf()) marker->SetActive(false);
}

// --- firing -------------------------------------------------------------------------------

void ShotController::OnTriggerStay(Collider& other) {
    // The collider may sit on a child object, so the parents are searched too.
    SceneObject& o = other.object();
    if (o.GetComponentInParent<BotController>() || o.GetComponentInParent<CompleteBuildingController>())
        Shoot();
}

void ShotController::Shoot() {
    // Set before the cooldown check, so contact keeps the hero aiming between shots.
    isHaveEnemy = true;
    if (!isCanShot) return;
    // Closed at once, so several colliders touching in the same step yield one shot.
    isCanShot = false;
    PlayIfSoundEnabled(world().prefs, audioSourceShot.Get());
    VibrateIfEnabled(world(), scene().time.time);
    if (_playerController) _playerController->EnableWeapons();
    if (_animator) _animator->SetInteger("StateUp", static_cast<int>(StateAnim::Attack));
    SpawnProjectile();
    StartSequence(Cooldown());
}

void ShotController::SpawnProjectile() {
    if (!projectilePrefab) return;
    const SceneObject* muzzle = placeSpawnProjectile.Get();
    const Vec3 at = muzzle ? muzzle->transform.Position() : transform().Position();
    const Quat gun = transform().Rotation();
    // Pitch scatters around level, yaw around the gun's heading: spread.y of 3 at heading 90 gives
    // 87 to 93.
    const float pitch = world().random.Range(-spread.x, spread.x);
    const float yaw = EulerFromQuat(gun).y + world().random.Range(-spread.y, spread.y);
    // The roll is the rotation's z component itself, not an angle: 0 while the hero turns only
    // about the vertical axis, which is all it ever does.
    scene().Instantiate(projectilePrefab, at, QuatFromEuler(Vec3(pitch, yaw, gun.z)));
}

// Deactivating the gun object (death, the exoskeleton) stops this wait with it: whoever shows
// the gun again re-arms it through IsCanShot.
Sequence ShotController::Cooldown() {
    co_await WaitForSeconds(cooldownShot);
    isCanShot = true;
}

// --- scene binding ------------------------------------------------------------------------

void ShotController::Reflect(Reflection<ShotController>& r) {
    r.Field("spread", &ShotController::spread);
    r.Field("speedRotation", &ShotController::speedRotation);
    r.Field("radiusDetect", &ShotController::radiusDetect);
    r.Field("cooldownShot", &ShotController::cooldownShot);
    r.Field("hitCollidersPosition", &ShotController::hitCollidersPosition);
    r.Field("layerMaskEnemy", &ShotController::layerMaskEnemy);
    r.Field("placeSpawnProjectile", &ShotController::placeSpawnProjectile);
    r.Field("projectilePrefab", &ShotController::projectilePrefab);
    r.Field("regionTarget", &ShotController::regionTarget);
    r.Field("_movementPlayer", &ShotController::_movementPlayer);
    r.Field("_playerController", &ShotController::_playerController);
    r.Field("_animator", &ShotController::_animator);
    r.Field("audioSourceShot", &ShotController::audioSourceShot);
    // The cast selects the overload taking a bool, the one that re-arms the gun.
    r.Method("IsCanShot", static_cast<void (ShotController::*)(bool)>(&ShotController::IsCanShot));
}

void ShotController::DumpState(nlohmann::json& out) const {
    // Hiding the marker does not clear nearestCollider, so the target shown may be an earlier one;
    // read it together with isHaveEnemy.
    const Collider* nearest = nearestCollider.Get();
    out["gun"] = {{"isCanShot", isCanShot},
                  {"isHaveEnemy", isHaveEnemy},
                  {"detected", hitColliders.size()},
                  {"target", nearest ? nearest->object().Path() : std::string()}};
}

}  // namespace outpost
