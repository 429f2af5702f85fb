#pragma once

#include <vector>

#include "buildings/CompleteBuildingController.h"
#include "platform/core/MathTypes.h"

namespace outpost {

class PlayerController;

// The player's mine: every production cycle it spawns a few pieces that fly along two
// waypoints and settle in a visible stack beside it, up to its capacity. The hero standing
// at the mine takes the whole stack at once, which frees the capacity and starts the next
// cycle. Its window raises capacity and rate, for money or a rewarded ad. An enemy mine is a
// plain building: it never produces and never touches the mine's saved keys.
class MineController : public CompleteBuildingController {
public:
    // --- set by the scene ---
    float delayMining = 0;  // run time: 60 / rate × countResourceMining
    int countResourceMining = 0;
    Ref<Text> currentResourceText;
    Ref<SceneObject> inventoryMine;
    std::vector<Ref<SceneObject>> positionMovementResource;
    std::vector<Template> resourcePrefab;
    Ref<SceneObject> spawnResourcePlace;
    int currentPerMinuteResource = 0;  // saved as "PerMinute"
    int intervalPerMinuteResource = 0;
    int currentCost = 0;  // saved as "CostMineLeveling"
    int intervalCost = 0;
    int currentCapacityMine = 0;  // saved as "Capacity"
    int intervalCapacity = 0;
    Ref<SceneObject> mineWindow;
    Ref<Text> currentInformationCapacity;
    Ref<Text> currentLevelText;
    Ref<Text> currentInformationMining;
    Ref<Text> costText;
    Ref<Image> button;
    Ref<SceneObject> textAD;
    Ref<SceneObject> textCoin;

    // --- run-time state ---
    std::vector<Ref<SceneObject>> resources;  // stacked pieces, in arrival order
    SequenceHandle miningHandle;
    Ref<SceneObject> spawnResource;
    int currentLevel = 1;  // saved as "LevelMine"
    int currentResource = 0;
    int needMiningResource = 0;
    int currentResourceTemp = 0;  // spawned and not yet handed over: flying plus stacked
    float currentPositionX = 0.3f, currentPositionY = 0, currentPositionZ = 0;
    // True until the player's start-up clears it, so an enemy mine never starts a cycle.
    bool isStartMining = true;
    bool isClaimReward = false;

    int CurrentResource() const { return currentResource; }
    int CurrentResourceTemp() const { return currentResourceTemp; }
    bool IsStartMining() const { return isStartMining; }

    void OnEnable() override;
    void OnStart() override;

    // --- what the pieces and the hero call ---
    Vec3 GetCurrentPostion() const { return {currentPositionX, currentPositionY, currentPositionZ}; }
    void AddResource(SceneObject* piece);
    void ChangePositionResource();
    // Hands the whole stack to the hero; pieces still on their way stay for the next time.
    void GiveResource(PlayerController* hero);
    // Starts a production cycle unless one runs.
    void MiningResource();

    // --- the window ---
    void ChangeMineWindow(bool isOpen) { ChangeBuildingWindow(isOpen); }
    void UpdateText() override;
    void StartLevelingMine();
    void RewardLeveling();

    static void Reflect(Reflection<MineController>& r);
    void DumpState(nlohmann::json& out) const override;

protected:
    SceneObject* WindowObject() const override { return mineWindow.Get(); }
    void ClearRewardClaims() override { isClaimReward = false; }
    void GrantConfirmedRewards() override;

private:
    bool IsPlayer() const { return _typeBuildings == TypeBuildings::Player; }
    void InitializationSavesMine();
    void UpdateSavesMine();
    void ComputeDelay();
    void ResetStackSlot();
    void SpawnPiece();
    Sequence StartMiningAfterDelay();
    Sequence ProductionCycle();

    // The player's start-up has run; from then on a rebuilt mine resumes by itself.
    bool isInitialized_ = false;
    // Pieces spawned and still on their way to the stack.
    std::vector<Ref<SceneObject>> flying_;
};

}  // namespace outpost
