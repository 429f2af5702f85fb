/*
 * Makes a turret look for colliders around it each frame, turn its head towards the first one
 * found and shoot when its cooldown allows. Targeting computes the aim and the muzzle point and
 * hands the muzzle to Fire, which starts a Cooldown sequence that makes the turret ready again.
 * For the player's turret it also loads, sells and saves levels, under keys built from the
 * object's name. A level reaches the other half through radiusDetect, which the next search uses
 * directly, and through the damage of a held bullet template.
 */
#include "buildings/TurretController.h"

#include <algorithm>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "hero/PlayerController.h"
#include "level/SaveKeys.h"
#include "level/SaveReadings.h"
#include "platform/app/World.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Scene.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "presentation/FeedbackRules.h"
#include "units/ProjectileController.h"
#include "level/Saturating.h"

namespace outpost {

namespace {

void SetShown(SceneObject* object, bool shown) {
    if (object) object->SetActive(shown);
}

}  // namespace

// --- start-up ----------------------------------------------------------------------------------

void TurretController::OnEnable() {
    CompleteBuildingController::OnEnable();
    // A turret destroyed during its cooldown lost the sequence that would have made it ready
    // again (deactivation stops it); rebuilt, it must be able to fire.
    isCanShot = true;
}

// The stage is set after the load, so the model shown matches the saved level. Other turrets skip
// the load and take their stage from the scene's level.
void TurretController::OnStart() {
    if (IsPlayer()) {
        if (PlayerController* hero = scene().FindFirst<PlayerController>()) _playerController = hero;
        InitializationSavesTurret();
        UpdateText();
    }
    UpdateStage();
}

// The object's name is part of each key, so turrets progress separately as long as their names
// differ. Two with one name would share a save, and renaming one in the scene leaves its old
// progress behind.
void TurretController::InitializationSavesTurret() {
    Prefs& prefs = world().prefs;
    const std::string& name = object().name;
    if (!GroupStored(prefs, {keys::TurretLevel(name), keys::TurretCost(name), keys::TurretDistance(name)})) {
        UpdateSavesTurret();
        return;
    }
    currentCostLevel = prefs.GetInt(keys::TurretCost(name));
    currentLevel = ReadSentinel(prefs, keys::TurretLevel(name), currentLevel);
    // The radius is stored as reached, not recomputed from the level, so a changed
    // intervalDistanceUp affects later levels only.
    radiusDetect = prefs.GetInt(keys::TurretDistance(name));
}

void TurretController::UpdateSavesTurret() {
    Prefs& prefs = world().prefs;
    const std::string& name = object().name;
    prefs.SetInt(keys::TurretLevel(name), currentLevel);
    prefs.SetInt(keys::TurretCost(name), currentCostLevel);
    prefs.SetInt(keys::TurretDistance(name), radiusDetect);
}

// --- targeting and firing ----------------------------------------------------------------------

void TurretController::OnFrame() {
    Targeting();
    CheckADAction();
}

void TurretController::Targeting() {
    // Emptied before the early return, so without physics the list does not keep an old frame's
    // hits.
    hitColliders.clear();
    PhysicsWorld* physics = scene().physics;
    if (!physics) return;
    physics->OverlapSphere(transform().Position(), static_cast<float>(radiusDetect), layerMaskTarget,
                           QueryTriggers::Ignore, queryBuffer_);
    for (Collider* c : queryBuffer_) hitColliders.emplace_back(c);
    if (hitColliders.empty()) return;
    // Only the first one found is aimed at and shot; the others wait for a later frame.
    Collider* first = hitColliders.front().Get();
    if (!first || first->IsDestroyed() || first->object().IsDestroyed()) return;
    // Kept after the target leaves the radius; DumpState reports it as the last target.
    aimed_ = &first->object();

    // At the middle of the body: a unit's origin is at its feet, an aircraft's at its belly.
    const Vec3 aimPoint = first->transform().TransformPoint(first->center);
    // Without a placeSpawn the shot starts at the turret's own position.
    const Vec3 muzzle = placeSpawn ? placeSpawn->transform.Position() : transform().Position();
    target = QuatLookRotation(aimPoint - muzzle);

    // The head takes the yaw alone; the pitch is left to the shot. When typeBuildings is Enemy
    // half a turn is added, so a target at yaw 30 turns the head to 210.
    if (SceneObject* head = upPoint.Get()) {
        const float yaw = EulerFromQuat(target).y + (typeBuildings == TypeBuildings::Enemy ? 180.0f : 0.0f);
        // The share of the remaining turn made this frame: speed 5 at 0.02 seconds gives 0.1, so
        // the head slows as it closes in. The clamp keeps a long frame, say 0.5 seconds giving
        // 2.5, from swinging it past the target.
        const float t = std::clamp(speedRotation * scene().time.deltaTime, 0.0f, 1.0f);
        head->transform.localRotation =
            glm::slerp(head->transform.localRotation, QuatFromEuler({0, yaw, 0}), t);
    }
    // Called on each frame with a target; isCanShot decides whether a shot comes of it.
    Fire(muzzle);
}

// Uses up the readiness first, then plays the sound, launches and starts the cooldown. A turret
// without a projectilePrefab still goes through sound and cooldown, but shotsFired does not grow.
void TurretController::Fire(const Vec3& muzzle) {
    if (!isCanShot) return;
    isCanShot = false;
    PlayIfSoundEnabled(world().prefs, audioSourceShot.Get());
    if (projectilePrefab) {
        // Straight from the muzzle at the target, however far the head has turned yet: from
        // where the aim was taken, before this frame's turn moved the muzzle.
        const Vec3 aim = EulerFromQuat(target);
        // Scatter is sideways only: with spread.y at 3 and an aim yaw of 40, the shot leaves
        // between 37 and 43, at the exact pitch.
        const float yaw = aim.y + world().random.Range(-spread.y, spread.y);
        // The roll is the z component of the turret's rotation taken as degrees: 0 for an
        // upright turret, and a roll does not change where a shot flies.
        const float roll = transform().Rotation().z;
        scene().Instantiate(projectilePrefab, muzzle, QuatFromEuler({aim.x, yaw, roll}));
        ++shotsFired;
    }
    StartSequence(Cooldown());
}

// Counted from the shot, so cooldownToShot is the least time between two shots while the turret
// stays active.
Sequence TurretController::Cooldown() {
    co_await WaitForSeconds(cooldownToShot);
    isCanShot = true;
}

// --- levels ------------------------------------------------------------------------------------

void TurretController::IncreaseLevelTurret() {
    // At the cap neither money nor an advertisement buys anything.
    if (currentLevel >= maximumLevelTurretPlayer) return;
    // Reward is handed over as the action to run, so the level is not added here.
    PayUpgrade(currentCostLevel, intervalCostLevel, isClaimReward, "leveling_buildings",
               [this] { Reward(); });
}

void TurretController::GrantConfirmedRewards() {
    PollReward(isClaimReward, [this] { Reward(); });
}

// Shared by the money and ad routes. The cap is tested again because an ad claim arrives through
// GrantConfirmedRewards, past the test in IncreaseLevelTurret. The claim is cleared before that
// test, so one that arrives at the cap is used up instead of staying pending.
void TurretController::Reward() {
    isClaimReward = false;
    if (currentLevel >= maximumLevelTurretPlayer) return;
    currentLevel = SaturatingAdd(currentLevel, 1);
    // With radius 10 and a step of 2, the turret searches within 12 from its next frame on.
    radiusDetect = SaturatingAdd(radiusDetect, intervalDistanceUp);
    IncreaseHealth(intervalHealthUp);
    if (ProjectileController* bullet = BulletTemplate()) bullet->IncreaseDamageTurret(intervalDamageUp);
    if (_playerController) _playerController->UpdateText();
    UpdateText();
    // Follows the changes to level and radius, since it writes the fields as they stand.
    UpdateSavesTurret();
    UpdateStage();
}

// Made on first use and then kept, so successive levels add their damage to the same template.
// Null when no bulletTurret is set, in which case Reward skips the damage step.
ProjectileController* TurretController::BulletTemplate() {
    if (!bulletTemplate_ && bulletTurret)
        bulletTemplate_ = ProjectileController::HoldTemplate(bulletTurret, object());
    return bulletTemplate_.Get();
}

void TurretController::UpdateStage() {
    // All stages are hidden first, so at most one is visible afterwards. Level 1 shows entry 0;
    // with three stages, level 4 shows none. The test for at least 1 must come before the cast,
    // since level 0 would otherwise index entry -1.
    for (const auto& stage : stageLeveling) SetShown(stage.Get(), false);
    if (currentLevel >= 1 && static_cast<size_t>(currentLevel) <= stageLeveling.size())
        SetShown(stageLeveling[static_cast<size_t>(currentLevel - 1)].Get(), true);
}

// --- the window --------------------------------------------------------------------------------

void TurretController::UpdateText() {
    // Below the cap the button shows the price. At the cap the price label reads "MAX", moves to x
    // 0 at its old height, and the money icon beside it is hidden.
    if (currentLevel < maximumLevelTurretPlayer) {
        UpdateButtonFace(currentCostLevel, costLevelText.Get(), textAD.Get(), textCoin.Get(), button.Get());
    } else {
        if (Text* cost = costLevelText.Get()) {
            if (RectTransform* rect = cost->GetComponent<RectTransform>())
                rect->AnchoredPosition(Vec2(0, rect->AnchoredPosition().y));
            cost->text = "MAX";
        }
        SetShown(iconMoney.Get(), false);
    }
    if (levelText) levelText->text = fmt::format("Level {0}", currentLevel);
}

// Reward is registered too. Called by name it takes no payment, but it still stops at the cap.
void TurretController::Reflect(Reflection<TurretController>& r) {
    r.Base<CompleteBuildingController>();
    r.Field("typeBuildings", &TurretController::typeBuildings);
    r.Field("upPoint", &TurretController::upPoint);
    r.Field("speedRotation", &TurretController::speedRotation);
    r.Field("radiusDetect", &TurretController::radiusDetect);
    r.Field("spread", &TurretController::spread);
    r.Field("cooldownToShot", &TurretController::cooldownToShot);
    r.Field("projectilePrefab", &TurretController::projectilePrefab);
    r.Field("placeSpawn", &TurretController::placeSpawn);
    r.Field("layerMaskTarget", &TurretController::layerMaskTarget);
    r.Field("stageLeveling", &TurretController::stageLeveling);
    r.Field("maximumLevelTurretPlayer", &TurretController::maximumLevelTurretPlayer);
    r.Field("currentCostLevel", &TurretController::currentCostLevel);
    r.Field("intervalCostLevel", &TurretController::intervalCostLevel);
    r.Field("intervalDamageUp", &TurretController::intervalDamageUp);
    r.Field("intervalHealthUp", &TurretController::intervalHealthUp);
    r.Field("intervalDistanceUp", &TurretController::intervalDistanceUp);
    r.Field("bulletTurret", &TurretController::bulletTurret);
    r.Field("levelingTurretBuildWindow", &TurretController::levelingTurretBuildWindow);
    r.Field("iconMoney", &TurretController::iconMoney);
    r.Field("costLevelText", &TurretController::costLevelText);
    r.Field("levelText", &TurretController::levelText);
    r.Field("button", &TurretController::button);
    r.Field("textAD", &TurretController::textAD);
    r.Field("textCoin", &TurretController::textCoin);
    r.Field("audioSourceShot", &TurretController::audioSourceShot);
    r.Method("ChangeTurretLevelingWindow", &TurretController::ChangeTurretLevelingWindow);
    r.Method("IncreaseLevelTurret", &TurretController::IncreaseLevelTurret);
    r.Method("Reward", &TurretController::Reward);
}

// lastTarget is null until something has been aimed at, and again once that object's reference is
// empty. inRange is the hit count of the latest search.
void TurretController::DumpState(nlohmann::json& out) const {
    CompleteBuildingController::DumpState(out);
    const SceneObject* aimed = aimed_.Get();
    out["turret"] = {{"aims", EnumName(typeBuildings)},
                     {"currentLevel", currentLevel},
                     {"radiusDetect", radiusDetect},
                     {"currentCostLevel", currentCostLevel},
                     {"isCanShot", isCanShot},
                     {"shotsFired", shotsFired},
                     {"inRange", hitColliders.size()},
                     {"lastTarget", aimed ? nlohmann::json(aimed->Path()) : nlohmann::json()}};
}

}  // namespace outpost
