/*
 * Sells the hero two separate lines of upgrades, attack and armour, each with its own level, price
 * and ad claim. A purchase with money grants at once, while an ad leaves a claim that the base
 * class polls each frame; both ways meet in the line's Reward method, and FinishLevel then
 * refreshes the screen and saves. The attack line also carries a tutorial step, whose progress is
 * kept in the prefs: 1 while it runs, 2 when it is over.
 */
#include "buildings/LevelingPlayerBuildController.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "hero/PlayerController.h"
#include "level/SaveKeys.h"
#include "monetisation/AppEvents.h"
#include "platform/app/World.h"
#include "platform/core/Scene.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "presentation/OffscreenMarker.h"
#include "presentation/SoundManager.h"
#include "units/ProjectileController.h"

namespace outpost {

namespace {

void SetShown(SceneObject* object, bool shown) {
    if (object) object->SetActive(shown);
}

}  // namespace

void LevelingPlayerBuildController::OnStart() {
    // Only a player building holds the bullet copy, resumes the tutorial and touches the saved
    // levels.
    if (!IsPlayer()) return;
    // The template is a file: the attack line raises the damage through a copy kept here.
    if (!bulletHolder_) bulletHolder_ = ProjectileController::HoldTemplate(bulletPlayer, object());
    // A step left at 1 by an earlier session is shown again. The exchanger starts the same step by
    // calling ActivateTutorial when its own step ends.
    if (world().prefs.GetInt(keys::TutorialFingerLeveling) == 1) ActivateTutorial();
    InitializationSavesLeveling();
    UpdateText();
}

void LevelingPlayerBuildController::InitializationSavesLeveling() {
    Prefs& prefs = world().prefs;
    // The attack level's key stands for all four values: without it the current ones are written
    // out, with it all four are replaced from the save. This relies on UpdateSavesLeveling writing
    // the four together, so a new saved value belongs in both methods.
    if (!prefs.HasKey(keys::LevelDamage)) {
        UpdateSavesLeveling();
        return;
    }
    currentCostDamage = prefs.GetInt(keys::CostDamage);
    currentLevelDamage = prefs.GetInt(keys::LevelDamage);
    currentCostArmour = prefs.GetInt(keys::CostArmour);
    currentLevelArmour = prefs.GetInt(keys::LevelArmour);
}

void LevelingPlayerBuildController::UpdateSavesLeveling() {
    Prefs& prefs = world().prefs;
    prefs.SetInt(keys::CostDamage, currentCostDamage);
    prefs.SetInt(keys::LevelDamage, currentLevelDamage);
    prefs.SetInt(keys::CostArmour, currentCostArmour);
    prefs.SetInt(keys::LevelArmour, currentLevelArmour);
}

// --- the tutorial step -----------------------------------------------------------------------

void LevelingPlayerBuildController::ActivateTutorial() {
    // Stored before anything is shown, so the step counts as running from here on and a restart
    // brings it back.
    world().prefs.SetInt(keys::TutorialFingerLeveling, 1);
    SetShown(tutorialFinger.Get(), true);
    if (PlayerController* hero = _playerController.Get()) {
        hero->IsStartTutorialFinger(true);
        hero->ChangeMark();
    }
}

// Undoes what ActivateTutorial showed, then stores 2, which stops both OnStart from resuming the
// step and a later attack purchase from ending it again.
void LevelingPlayerBuildController::EndTutorial() {
    SetShown(tutorialFinger.Get(), false);
    if (PlayerController* hero = _playerController.Get()) {
        hero->IsStartTutorialFinger(false);
        hero->ChangeMark();
    }
    world().prefs.SetInt(keys::TutorialFingerLeveling, 2);
    AppEvents::Tutorial(world(), "increase_attack");
}

// --- the two lines ---------------------------------------------------------------------------

void LevelingPlayerBuildController::IncreaseDamagePlayer() {
    // Spelled out instead of going through PayUpgrade, because the paid branch has the tutorial to
    // end before the grant. With a price of 50, a step of 20 and 55 coins, 50 is taken and the
    // price becomes 70, which the grant then saves; with 45 coins only the ad is requested.
    if (!PayWithMoney(currentCostDamage, intervalCostDamage)) {
        RequestReward(isClaimRewardDamage, "increase_attack");
        return;
    }
    // Only an attack level bought with money ends the step; one from an ad leaves the hand.
    if (world().prefs.GetInt(keys::TutorialFingerLeveling) == 1) EndTutorial();
    RewardLevelingDamagePlayer();
}

// Armour has no tutorial step, so the shared helper covers both ways of paying.
void LevelingPlayerBuildController::IncreaseArmourPlayer() {
    PayUpgrade(currentCostArmour, intervalCostArmour, isClaimRewardArmour, "increase_armour",
               [this] { RewardLevelingArmourPlayer(); });
}

// Each grant clears its own flag. RequestReward claims one flag alone, so a confirmed ad pays for
// one line and not for both.
void LevelingPlayerBuildController::GrantConfirmedRewards() {
    PollReward(isClaimRewardArmour, [this] { RewardLevelingArmourPlayer(); });
    PollReward(isClaimRewardDamage, [this] { RewardLevelingDamagePlayer(); });
}

// Clearing the claim first keeps the poll from granting again on the next frame. The damage goes
// into the held copy of the bullet, not into the template it was made from.
void LevelingPlayerBuildController::RewardLevelingDamagePlayer() {
    isClaimRewardDamage = false;
    currentLevelDamage += 1;
    if (_playerController) _playerController->ChangeProgressionDamage();
    if (ProjectileController* bullet = bulletHolder_.Get()) bullet->IncreaseDamagePlayer(intervalDamageUp);
    FinishLevel();
    AppEvents::Leveleing(world(), "increase_attack");
}

void LevelingPlayerBuildController::RewardLevelingArmourPlayer() {
    isClaimRewardArmour = false;
    PlayerController* hero = _playerController.Get();
    // DamageResistance reads without an argument and writes with one: 0.10 with an interval of
    // 0.05 becomes 0.15.
    if (hero) hero->DamageResistance(hero->DamageResistance() + intervalArmourUp);
    currentLevelArmour += 1;
    if (hero) hero->ChangeProgressionArmor();
    FinishLevel();
    // The resistance is a value of the hero, outside the four that FinishLevel saves, so it is
    // stored separately, after the raise above. With no hero there is nothing to store and the key
    // is left alone.
    if (hero) world().prefs.SetFloat(keys::DamageResistance, hero->DamageResistance());
    AppEvents::Leveleing(world(), "increase_armour");
}

// The common end of both lines. It must run after the level and the price have changed, since it
// shows and saves whatever they hold at that moment.
void LevelingPlayerBuildController::FinishLevel() {
    if (_playerController) _playerController->UpdateText();
    if (SoundManager* sounds = _soundManager.Get()) sounds->PlaySound(sounds->UpgradeSound());
    UpdateText();
    UpdateSavesLeveling();
}

// --- the window ------------------------------------------------------------------------------

void LevelingPlayerBuildController::ChangeWindow(bool isOpen) {
    // These steps belong to closing alone; opening goes straight to the shared part below.
    if (!isOpen) {
        if (_playerController) _playerController->EnablePickaxe();
        // Through the marker's own switch: once the tutorial is over it stays off.
        if (_offscreenMarker) _offscreenMarker->ActivateMarker();
        SetShown(cameraUpLayer.Get(), true);
    }
    ChangeSettingsLevelingWindow(isOpen);
    // The window is switched here directly, without the base class's ChangeWindow, and the texts
    // are refreshed on closing as well as on opening.
    SetShown(WindowObject(), isOpen);
    UpdateText();
}

void LevelingPlayerBuildController::UpdateText() {
    // Both buttons are redone even when one line was bought, because they share a wallet: with
    // prices of 50 and 60 and 100 coins, paying 50 leaves 50, and the armour button turns to its
    // ad face.
    UpdateButtonFace(currentCostDamage, costDamageText.Get(), textADDamage.Get(), textCoinDamage.Get(),
                     damageButton.Get());
    UpdateButtonFace(currentCostArmour, costArmourText.Get(), textADArmour.Get(), textCoinArmour.Get(),
                     armourButton.Get());
    if (levelDamageText) levelDamageText->text = fmt::format("Level {0}", currentLevelDamage);
    if (levelArmourText) levelArmourText->text = fmt::format("Level {0}", currentLevelArmour);
}

// The strings are the names by which the scene sets fields and calls methods, so renaming a member
// must leave them as they are. The prices are listed but the two levels are not.
void LevelingPlayerBuildController::Reflect(Reflection<LevelingPlayerBuildController>& r) {
    r.Base<CompleteBuildingController>();
    r.Field("currentCostDamage", &LevelingPlayerBuildController::currentCostDamage);
    r.Field("intervalCostDamage", &LevelingPlayerBuildController::intervalCostDamage);
    r.Field("currentCostArmour", &LevelingPlayerBuildController::currentCostArmour);
    r.Field("intervalCostArmour", &LevelingPlayerBuildController::intervalCostArmour);
    r.Field("intervalArmourUp", &LevelingPlayerBuildController::intervalArmourUp);
    r.Field("intervalDamageUp", &LevelingPlayerBuildController::intervalDamageUp);
    r.Field("bulletPlayer", &LevelingPlayerBuildController::bulletPlayer);
    r.Field("levelingPlayerBuildWindow", &LevelingPlayerBuildController::levelingPlayerBuildWindow);
    r.Field("tutorialFinger", &LevelingPlayerBuildController::tutorialFinger);
    r.Field("damageButton", &LevelingPlayerBuildController::damageButton);
    r.Field("armourButton", &LevelingPlayerBuildController::armourButton);
    r.Field("textADDamage", &LevelingPlayerBuildController::textADDamage);
    r.Field("textCoinDamage", &LevelingPlayerBuildController::textCoinDamage);
    r.Field("textADArmour", &LevelingPlayerBuildController::textADArmour);
    r.Field("textCoinArmour", &LevelingPlayerBuildController::textCoinArmour);
    r.Field("costDamageText", &LevelingPlayerBuildController::costDamageText);
    r.Field("levelDamageText", &LevelingPlayerBuildController::levelDamageText);
    r.Field("costArmourText", &LevelingPlayerBuildController::costArmourText);
    r.Field("levelArmourText", &LevelingPlayerBuildController::levelArmourText);
    r.Field("_soundManager", &LevelingPlayerBuildController::_soundManager);
    r.Method("ChangeLevelingPlayerBuildWindow", &LevelingPlayerBuildController::ChangeLevelingPlayerBuildWindow);
    r.Method("IncreaseDamagePlayer", &LevelingPlayerBuildController::IncreaseDamagePlayer);
    r.Method("IncreaseArmourPlayer", &LevelingPlayerBuildController::IncreaseArmourPlayer);
    r.Method("ActivateTutorial", &LevelingPlayerBuildController::ActivateTutorial);
}

void LevelingPlayerBuildController::DumpState(nlohmann::json& out) const {
    // The base class writes its part first; this class then adds its own values under a key of
    // their own.
    CompleteBuildingController::DumpState(out);
    out["armoury"] = {{"currentLevelDamage", currentLevelDamage},   {"currentCostDamage", currentCostDamage},
                      {"currentLevelArmour", currentLevelArmour},   {"currentCostArmour", currentCostArmour},
                      {"isClaimRewardDamage", isClaimRewardDamage}, {"isClaimRewardArmour", isClaimRewardArmour},
                      {"isClaimInterReward", isClaimInterReward}};
}

}  // namespace outpost
