#pragma once

#include <vector>

#include "buildings/CompleteBuildingController.h"

namespace outpost {

class Image;
class Text;

// The headquarters: a building whose fall ends the level (isMainBuildings). The player's
// has a window whose levels raise the maximum health of a list of the base's buildings, one
// step per level, bought with money at a rising price or with a rewarded ad; its first start
// begins the tutorial step that leads the hero to the mine.
class MainBuildController : public CompleteBuildingController {
public:
    // --- set by the scene ---
    std::vector<Ref<CompleteBuildingController>> completeBuildingControllers;
    int currentCostHealthUp = 0;  // saved as "CostMainBuildLeveling"
    int intervalCostHealthUp = 0;
    int intervalHealthUp = 0;
    Ref<SceneObject> mainBuildWindow;
    Ref<Text> costText;
    Ref<Text> levelText;
    Ref<Image> button;
    Ref<SceneObject> textAD;
    Ref<SceneObject> textCoin;
    int currentLevel = 1;  // saved as "LevelMainBuild"

    // --- run-time state ---
    bool isClaimReward = false;

    void OnStart() override;

    void ChangeMainBuildWindow(bool isOpen) { ChangeBuildingWindow(isOpen); }
    void UpdateText() override;
    // The upgrade button: money, or a rewarded ad when the money is short.
    void IncreaseHpBuildings();
    void RewardLeveling();

    static void Reflect(Reflection<MainBuildController>& r);
    void DumpState(nlohmann::json& out) const override;

protected:
    SceneObject* WindowObject() const override { return mainBuildWindow.Get(); }
    void ClearRewardClaims() override { isClaimReward = false; }
    void GrantConfirmedRewards() override;

private:
    // "LevelMainBuild" decides for both keys: written when missing, else both read.
    void InitializationSavesMainBuild();
    void UpdateSavesMainBuild();
};

}  // namespace outpost
