#pragma once

#include <vector>

#include "buildings/CompleteBuildingController.h"
#include "level/SharedTypes.h"

namespace outpost {

class BotController;
class PointsUnitsController;

// A barracks of either side: it trains one kind of unit, one at a time, each after a cooldown,
// until its living units reach its capacity, sends each to a free rally spot and replaces the
// fallen. A player barracks has a regular capacity bought with money and an advertisement
// capacity bought one unit per rewarded ad (those units come from their own template); an
// enemy barracks takes its capacity from a per-level table. The level controller slows every
// barracks down during a wave through the cooldown multiplier.
class BarracksController : public CompleteBuildingController {
public:
    // --- set by the scene ---
    TypeBarracks _typeBarracks = TypeBarracks::MeleeSoldier;
    Template unitPrefab;
    Template unitPrefabAD;
    Ref<SceneObject> unitSpawn;
    Ref<PointsUnitsController> _pointsUnitsController;
    Ref<PointsUnitsController> _pointsUnitsControllerBackUpUnits;
    Ref<SceneObject> mainBuildPointPlayer;
    Ref<SceneObject> mainBuildPointEnemy;
    Ref<SceneObject> targetMainBuild;
    float cooldownSpawn = 0;
    float multiplierCooldown = 1;
    std::vector<int> capacityUnitEnemy;
    int maximumCapacityUnitsPlayer = 0;
    int maximumCapacityUnitsADPlayer = 0;
    int currentCapacityUnitPlayer = 0;    // saved as "Capacity{0}"
    int currentCapacityUnitADPlayer = 0;  // saved as "Capacity{0}AD"
    int intervalCapacity = 0;
    int currentCost = 0;  // saved as "Cost{0}"
    int intervalCost = 0;
    Ref<Text> countUnitsText;
    Ref<SceneObject> barracksWindow;
    Ref<SceneObject> waveWindow;
    Ref<SceneObject> iconAD;
    Ref<Text> costText;
    Ref<Text> textUnitAD;
    Ref<Text> capacityText;
    Ref<Image> timerImager;  // may be empty

    // --- run-time state ---
    Ref<BotController> spawnUnit;
    SequenceHandle spawnHandle;
    int currentCountAllUnit = 0;
    int currentCountRegularUnit = 0;
    int currentCountADUnit = 0;
    int currentCapacityIndex = 0;
    int currentCapacity = 0;
    bool isStartSpawn = false;
    float timer = 0;
    bool isClaimReward = false;

    TypeBarracks GetTypeBarracks() const { return _typeBarracks; }
    float MultiplierCooldown() const { return multiplierCooldown; }
    void MultiplierCooldown(float value) { multiplierCooldown = value; }
    int CurrentCountAllUnit() const { return currentCountAllUnit; }
    void CurrentCountAllUnit(int value) { currentCountAllUnit = value; }
    int CurrentCountRegularUnit() const { return currentCountRegularUnit; }
    void CurrentCountRegularUnit(int value) { currentCountRegularUnit = value; }

    void OnEnable() override;
    void OnStart() override;

    void InitializationBarrakcs();
    void SetCapacity(int levelNumber);
    void SpawnUnit();
    // A unit of this barracks has died: its spot is freed and a replacement may be trained.
    void DeathUnit(SceneObject* point, bool isBackupUnit, bool isADUnit);

    // --- the window ---
    void ChangeBarracksWindow(bool isOpen) { ChangeBuildingWindow(isOpen); }
    void UpdateText() override;
    // The money purchase: more regular capacity. It has no advertisement alternative.
    void IncreaseUnits();
    // One more advertisement unit, for a rewarded ad.
    void IncreaseADUnits();
    void RewardUnits() { RewardLeveling(false); }
    void RewardLeveling(bool isADUnits);

    static void Reflect(Reflection<BarracksController>& r);
    void DumpState(nlohmann::json& out) const override;

protected:
    SceneObject* WindowObject() const override { return barracksWindow.Get(); }
    void ClearRewardClaims() override { isClaimReward = false; }
    void GrantConfirmedRewards() override;

private:
    bool IsPlayer() const { return _typeBuildings == TypeBuildings::Player; }
    // "Capacity{0}", "Capacity{0}AD" and "Cost{0}" of the kind: read, or written when missing.
    void InitializationSavesBarracks();
    void UpdateSavesBarracks();
    // Whether this barracks' group of keys was ever saved (level/SaveReadings.h).
    bool BarracksGroupStored() const;
    void ShowCapacity();
    void RefreshHero();
    // The template the next unit comes from; empty when every place is taken.
    const Template* ChooseUnit(bool& isAD) const;
    void Spawn(const Template& prefab, bool isAD);
    Sequence SpawnSequence();
};

}  // namespace outpost
