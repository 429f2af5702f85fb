#pragma once

#include <vector>

#include "buildings/CompleteBuildingController.h"
#include "level/SharedTypes.h"
#include "platform/core/LayerMask.h"
#include "platform/core/MathTypes.h"

namespace outpost {

class AudioSource;
class Collider;
class Image;
class ProjectileController;
class Text;

// A turret of either side: each frame it looks for targets in a sphere around itself, turns
// its head towards the first one found and fires at it whenever its cooldown allows. A player
// turret is levelled up in its window: each level widens its radius, raises its maximum health
// (with a full heal), strengthens the shots of its projectile template and shows the next
// visual stage, up to its maximum level. Enemy turrets save nothing and stay at level 1.
class TurretController : public CompleteBuildingController {
public:
    // --- set by the scene ---
    // The side it aims for: an enemy turret stands turned round, so its head's local yaw is
    // the aim's plus 180 degrees. Apart from the base's side, which decides the saves.
    TypeBuildings typeBuildings = TypeBuildings::Player;
    Ref<SceneObject> upPoint;  // the turning head
    float speedRotation = 0;
    int radiusDetect = 0;  // metres; saved as "CurrentDistance" + name
    Vec3 spread{0};        // degrees; only y is used, the half-width of the shots' yaw scatter
    float cooldownToShot = 0;
    Template projectilePrefab;
    Ref<SceneObject> placeSpawn;  // the muzzle
    LayerMask layerMaskTarget;
    std::vector<Ref<SceneObject>> stageLeveling;  // element i is shown at level i + 1
    int maximumLevelTurretPlayer = 0;
    int currentCostLevel = 0;  // saved as "CostLevel" + name
    int intervalCostLevel = 0;
    int intervalDamageUp = 0;
    int intervalHealthUp = 0;
    int intervalDistanceUp = 0;
    Template bulletTurret;  // the projectile template whose damage a level raises
    Ref<SceneObject> levelingTurretBuildWindow;
    Ref<SceneObject> iconMoney;
    Ref<Text> costLevelText;
    Ref<Text> levelText;
    Ref<Image> button;
    Ref<SceneObject> textAD;
    Ref<SceneObject> textCoin;
    Ref<AudioSource> audioSourceShot;

    // --- run-time state ---
    std::vector<Ref<Collider>> hitColliders;  // the last detection query
    Quat target{1, 0, 0, 0};                  // from the muzzle to the current target
    int currentLevel = 1;                     // saved as "Level" + name
    bool isCanShot = true;
    bool isClaimReward = false;
    int shotsFired = 0;  // for the dump: what the turret has done this run

    int CurrentLevel() const { return currentLevel; }
    bool IsCanShot() const { return isCanShot; }

    void OnEnable() override;
    void OnStart() override;
    void OnFrame() override;

    // --- the window ---
    void ChangeTurretLevelingWindow(bool isOpen) { ChangeBuildingWindow(isOpen); }
    void UpdateText() override;
    void IncreaseLevelTurret();
    void Reward();
    void UpdateStage();

    static void Reflect(Reflection<TurretController>& r);
    void DumpState(nlohmann::json& out) const override;

protected:
    SceneObject* WindowObject() const override { return levelingTurretBuildWindow.Get(); }
    void ClearRewardClaims() override { isClaimReward = false; }
    void GrantConfirmedRewards() override;

private:
    bool IsPlayer() const { return _typeBuildings == TypeBuildings::Player; }
    // "Level", "CostLevel" and "CurrentDistance" + name: read, or written when "Level" is missing.
    void InitializationSavesTurret();
    void UpdateSavesTurret();
    void Targeting();
    // Fires from `muzzle` along `target`, if the cooldown allows.
    void Fire(const Vec3& muzzle);
    Sequence Cooldown();
    // The copy of `bulletTurret` the upgrades raise, made the first time it is needed.
    ProjectileController* BulletTemplate();

    Ref<ProjectileController> bulletTemplate_;
    Ref<SceneObject> aimed_;              // the object of the collider aimed at last
    std::vector<Collider*> queryBuffer_;  // reused by every query
};

}  // namespace outpost
