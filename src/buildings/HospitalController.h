#pragma once

#include "buildings/CompleteBuildingController.h"
#include "platform/scene/AssetRefs.h"

namespace outpost {

class Image;
class Text;

// The hospital: its window sells the hero a full heal for a fixed price in money, and levels
// of maximum health, each for a rising price in money or for a rewarded ad. Both show the
// healing effect at the hero's feet. Like the armoury, the window zooms the camera on the
// hero and turns the hero round while it is open (the window-settings sequence).
class HospitalController : public CompleteBuildingController {
public:
    // --- set by the scene ---
    int currentCostRecoveryHealth = 0;  // the heal's price; it never changes
    int currentCostHealthUp = 0;        // saved as "CostHospitalLeveling"
    int intervalCostHealthUp = 0;
    int intervalHealthUp = 0;
    Ref<SceneObject> hospitalWindow;
    Ref<Text> levelHealthText;
    Ref<Text> costLevelingHealth;
    Ref<Image> button;
    Ref<SceneObject> textAD;
    Ref<SceneObject> textCoin;
    Template levelingEffect;  // spawned at its own height and rotation under the hero
    int currentLevel = 1;     // saved as "LevelHospital"

    // --- run-time state ---
    bool isClaimReward = false;

    void OnStart() override;

    void ChangeHospitalWindow(bool isOpen) { ChangeBuildingWindow(isOpen); }
    void ChangeWindow(bool isOpen) override;
    void UpdateText() override;
    // The heal button: money only, and only for a hero who has lost health.
    void RecoveryHpPlayer();
    // The level button: money, or a rewarded ad when the money is short.
    void IncreaseHpPlayer();
    void RewardLeveling();

    static void Reflect(Reflection<HospitalController>& r);
    void DumpState(nlohmann::json& out) const override;

protected:
    SceneObject* WindowObject() const override { return hospitalWindow.Get(); }
    void ClearRewardClaims() override { isClaimReward = false; }
    void GrantConfirmedRewards() override;

private:
    // "LevelHospital" decides for both keys: written when missing, else both read.
    void InitializationSavesHospital();
    void UpdateSavesHospital();
    void SpawnHealingEffect();
};

}  // namespace outpost
