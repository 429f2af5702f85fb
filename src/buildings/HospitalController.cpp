/*
 * Gives the hero a full heal for money and raises the hero's maximum health by levels, paid with
 * money or a rewarded ad. The base class drives it: the window's buttons pay or ask for an ad, and
 * the per-frame poll calls GrantConfirmedRewards once an ad is confirmed. Both ways of paying for
 * a level end in RewardLeveling, which changes the hero, the texts and the save together. Level
 * and price are read back in OnStart before they are first shown.
 */
#include "buildings/HospitalController.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "hero/CameraController.h"
#include "hero/MovementPlayer.h"
#include "hero/PlayerController.h"
#include "level/SaveKeys.h"
#include "level/SaveReadings.h"
#include "monetisation/AppEvents.h"
#include "platform/app/World.h"
#include "platform/core/Scene.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace outpost {

// Order matters: the button face depends on what the hero can pay, and the labels on the saved
// level and price, so UpdateText comes last. Buildings of the other side load and save nothing
// here.
void HospitalController::OnStart() {
    if (_typeBuildings != TypeBuildings::Player) return;
    _playerController = scene().FindFirst<PlayerController>();
    InitializationSavesHospital();
    UpdateText();
}

void HospitalController::InitializationSavesHospital() {
    Prefs& prefs = world().prefs;
    // On a first run the values set by the scene become the first save; afterwards the save
    // overrides them.
    if (!GroupStored(prefs, {keys::LevelHospital, keys::CostHospitalLeveling})) {
        UpdateSavesHospital();
        return;
    }
    currentLevel = ReadSentinel(prefs, keys::LevelHospital, currentLevel);
    currentCostHealthUp = prefs.GetInt(keys::CostHospitalLeveling);
}

void HospitalController::UpdateSavesHospital() {
    Prefs& prefs = world().prefs;
    prefs.SetInt(keys::LevelHospital, currentLevel);
    prefs.SetInt(keys::CostHospitalLeveling, currentCostHealthUp);
}

// --- the window ---------------------------------------------------------------------------

void HospitalController::ChangeWindow(bool isOpen) {
    // Closing hands the pickaxe back to the hero before the camera settings and the window itself
    // change.
    if (!isOpen && _playerController) _playerController->EnablePickaxe();
    ChangeSettingsLevelingWindow(isOpen);
    CompleteBuildingController::ChangeWindow(isOpen);
}

void HospitalController::UpdateText() {
    if (levelHealthText) levelHealthText->text = fmt::format("Level {0}", currentLevel);
    UpdateButtonFace(currentCostHealthUp, costLevelingHealth.Get(), textAD.Get(), textCoin.Get(), button.Get());
}

void HospitalController::GrantConfirmedRewards() {
    PollReward(isClaimReward, [this] { RewardLeveling(); });
}

// --- heal and levels ------------------------------------------------------------------------

void HospitalController::RecoveryHpPlayer() {
    PlayerController* hero = _playerController.Get();
    // At full health there is nothing to heal: the money stays in the wallet.
    if (!hero || hero->healthPoints >= hero->health) return;
    // PayWithMoney raises the price it is given by reference, so it gets a local copy and a step
    // of 0; the field keeps its value for the next heal.
    int price = currentCostRecoveryHealth;  // the heal's price never rises
    if (!PayWithMoney(price, 0)) return;
    hero->RecoveryHealth();
    hero->UpdateText();
    SpawnHealingEffect();
}

void HospitalController::IncreaseHpPlayer() {
    // With a price of 50, a step of 25 and 60 coins, the hero pays 50 and the next level costs 75.
    // With 40 coins an ad is requested and the price stays 50.
    PayUpgrade(currentCostHealthUp, intervalCostHealthUp, isClaimReward, "increase_hp", [this] { RewardLeveling(); });
}

// The claim is cleared first, so the next frame's poll cannot grant the same ad twice. The price
// was already raised if money was paid, so the text and the save below take the new one.
void HospitalController::RewardLeveling() {
    isClaimReward = false;
    currentLevel += 1;
    if (PlayerController* hero = _playerController.Get()) {
        hero->IncreaseHealth(intervalHealthUp);
        hero->UpdateText();
    }
    UpdateText();
    UpdateSavesHospital();
    SpawnHealingEffect();
    AppEvents::Leveleing(world(), "increase_hp");
}

void HospitalController::SpawnHealingEffect() {
    if (!levelingEffect || !_playerController) return;
    // Only x and z come from the hero: for a hero at (4, 1, 7) and a template height of 0.2, the
    // effect appears at (4, 0.2, 7).
    const Vec3 at = _playerController->transform().Position();
    scene().Instantiate(levelingEffect, Vec3(at.x, levelingEffect.Position().y, at.z), levelingEffect.Rotation());
}

void HospitalController::Reflect(Reflection<HospitalController>& r) {
    r.Base<CompleteBuildingController>();
    r.Field("currentCostRecoveryHealth", &HospitalController::currentCostRecoveryHealth);
    r.Field("currentCostHealthUp", &HospitalController::currentCostHealthUp);
    r.Field("intervalCostHealthUp", &HospitalController::intervalCostHealthUp);
    r.Field("intervalHealthUp", &HospitalController::intervalHealthUp);
    r.Field("hospitalWindow", &HospitalController::hospitalWindow);
    r.Field("levelHealthText", &HospitalController::levelHealthText);
    r.Field("costLevelingHealth", &HospitalController::costLevelingHealth);
    r.Field("button", &HospitalController::button);
    r.Field("textAD", &HospitalController::textAD);
    r.Field("textCoin", &HospitalController::textCoin);
    r.Field("levelingEffect", &HospitalController::levelingEffect);
    r.Field("currentLevel", &HospitalController::currentLevel);
    r.Method("ChangeHospitalWindow", &HospitalController::ChangeHospitalWindow);
    r.Method("RecoveryHpPlayer", &HospitalController::RecoveryHpPlayer);
    r.Method("IncreaseHpPlayer", &HospitalController::IncreaseHpPlayer);
}

void HospitalController::DumpState(nlohmann::json& out) const {
    CompleteBuildingController::DumpState(out);
    out["hospital"] = {{"currentLevel", currentLevel},
                       {"currentCostHealthUp", currentCostHealthUp},
                       {"isClaimReward", isClaimReward}};
}

}  // namespace outpost
