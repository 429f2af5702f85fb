#pragma once

#include "buildings/CompleteBuildingController.h"

namespace outpost {

class ProjectileController;
class SoundManager;

// The armoury upgrades the hero along two lines, each with its own level and price and each
// payable with money or a rewarded ad: attack (the damage of the hero's bullets, and the
// weapon's look) and armour (the hero's damage resistance, and the armour's look). It hosts
// the tutorial step after the exchanger's: a pointing hand on the attack upgrade until the
// first attack level is bought with money.
class LevelingPlayerBuildController : public CompleteBuildingController {
public:
    // --- set by the scene ---
    int currentCostDamage = 0;  // saved as "CostDamage"
    int intervalCostDamage = 0;
    int currentCostArmour = 0;  // saved as "CostArmour"
    int intervalCostArmour = 0;
    float intervalArmourUp = 0;
    int intervalDamageUp = 0;
    Template bulletPlayer;
    Ref<SceneObject> levelingPlayerBuildWindow;
    Ref<SceneObject> tutorialFinger;
    Ref<Image> damageButton;
    Ref<Image> armourButton;
    Ref<SceneObject> textADDamage;
    Ref<SceneObject> textCoinDamage;
    Ref<SceneObject> textADArmour;
    Ref<SceneObject> textCoinArmour;
    Ref<Text> costDamageText;
    Ref<Text> levelDamageText;
    Ref<Text> costArmourText;
    Ref<Text> levelArmourText;
    Ref<SoundManager> _soundManager;

    // --- saved and run-time state ---
    int currentLevelDamage = 1;  // saved as "LevelDamage"
    int currentLevelArmour = 1;  // saved as "LevelArmour"
    bool isClaimRewardArmour = false;
    bool isClaimRewardDamage = false;

    void OnStart() override;

    void ActivateTutorial();
    void ChangeLevelingPlayerBuildWindow(bool isOpen) { ChangeBuildingWindow(isOpen); }
    void ChangeWindow(bool isOpen) override;
    void UpdateText() override;
    void IncreaseDamagePlayer();
    void IncreaseArmourPlayer();
    void RewardLevelingDamagePlayer();
    void RewardLevelingArmourPlayer();

    // The copy of `bulletPlayer` whose damage the attack line raises; null without a template.
    ProjectileController* BulletPlayer() const { return bulletHolder_.Get(); }

    static void Reflect(Reflection<LevelingPlayerBuildController>& r);
    void DumpState(nlohmann::json& out) const override;

protected:
    SceneObject* WindowObject() const override { return levelingPlayerBuildWindow.Get(); }
    void ClearRewardClaims() override {
        isClaimRewardArmour = false;
        isClaimRewardDamage = false;
    }
    void GrantConfirmedRewards() override;

private:
    bool IsPlayer() const { return _typeBuildings == TypeBuildings::Player; }
    // "LevelDamage" decides: missing, all four keys are written; present, all four are read.
    void InitializationSavesLeveling();
    void UpdateSavesLeveling();
    void EndTutorial();
    // The hero's counters, the upgrade sound, the window and the saved keys after a level.
    void FinishLevel();

    Ref<ProjectileController> bulletHolder_;
};

}  // namespace outpost
