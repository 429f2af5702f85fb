/*
 * Loads the player's headquarters level and price, shows them in its window and turns each paid or
 * ad-earned upgrade into more health for a list of buildings. Both ways of paying end in
 * RewardLeveling, which raises the level, strengthens the buildings, redraws the labels and saves.
 * Start-up loads the saved pair before it draws the window, so the labels show the stored values.
 * An enemy headquarters leaves start-up at once and touches no saved keys.
 */
#include "buildings/MainBuildController.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "hero/PlayerController.h"
#include "level/SaveKeys.h"
#include "level/SaveReadings.h"
#include "monetisation/AppEvents.h"
#include "platform/app/World.h"
#include "platform/core/Scene.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace outpost {

void MainBuildController::OnStart() {
    if (_typeBuildings != TypeBuildings::Player) return;
    _playerController = scene().FindFirst<PlayerController>();
    Prefs& prefs = world().prefs;
    // Created once: the hero's first collection at the mine sets it to 0 for good.
    if (!prefs.HasKey(keys::MainBuildActivate)) prefs.SetInt(keys::MainBuildActivate, 1);
    if (_playerController) _playerController->ChangeMark();
    InitializationSavesMainBuild();
    UpdateText();
}

// Once a save exists it replaces the scene's level and price, so a new starting price in the scene
// does not reach a player who already has one. The price and health steps are not saved and come
// from the scene.
void MainBuildController::InitializationSavesMainBuild() {
    Prefs& prefs = world().prefs;
    if (!GroupStored(prefs, {keys::LevelMainBuild, keys::CostMainBuildLeveling})) {
        UpdateSavesMainBuild();
        return;
    }
    currentLevel = ReadSentinel(prefs, keys::LevelMainBuild, currentLevel);
    currentCostHealthUp = prefs.GetInt(keys::CostMainBuildLeveling);
}

// Level and price are written together, so the group check at the next start finds both.
void MainBuildController::UpdateSavesMainBuild() {
    Prefs& prefs = world().prefs;
    prefs.SetInt(keys::LevelMainBuild, currentLevel);
    prefs.SetInt(keys::CostMainBuildLeveling, currentCostHealthUp);
}

// --- the window ---------------------------------------------------------------------------

void MainBuildController::UpdateText() {
    if (levelText) levelText->text = fmt::format("Level {0}", currentLevel);
    UpdateButtonFace(currentCostHealthUp, costText.Get(), textAD.Get(), textCoin.Get(), button.Get());
}

// The ad route: a confirmed claim runs the same RewardLeveling as a purchase.
void MainBuildController::GrantConfirmedRewards() {
    PollReward(isClaimReward, [this] { RewardLeveling(); });
}

// --- levels ---------------------------------------------------------------------------------

void MainBuildController::IncreaseHpBuildings() {
    PayUpgrade(currentCostHealthUp, intervalCostHealthUp, isClaimReward, "leveling_buildings",
               [this] { RewardLeveling(); });
}

// Adds one level and a flat step of health. With intervalHealthUp at 50, going from level 2 to 3
// adds 50 to each listed building, whatever the level. Empty references in the list are skipped.
void MainBuildController::RewardLeveling() {
    // The claim is cleared first, so the poll does not find it still set after this level.
    isClaimReward = false;
    currentLevel += 1;
    for (const auto& ref : completeBuildingControllers) {
        CompleteBuildingController* building = ref.Get();
        if (!building) continue;
        // A building not shown since the load still holds its scene health: raised from
        // that, the saved result would drop every level it gained before. Its saved health
        // is read first (or its scene health saved, if it never stood).
        if (building->GetTypeBuildings() == TypeBuildings::Player) building->InitializationSaves();
        building->IncreaseHealth(intervalHealthUp);
    }
    if (_playerController) _playerController->UpdateText();
    UpdateText();
    UpdateSavesMainBuild();
    AppEvents::Leveleing(world(), "town_hall");
}

// RewardLeveling, which grants a level without charging, is not among the methods registered here.
void MainBuildController::Reflect(Reflection<MainBuildController>& r) {
    r.Base<CompleteBuildingController>();
    r.Field("completeBuildingControllers", &MainBuildController::completeBuildingControllers);
    r.Field("currentCostHealthUp", &MainBuildController::currentCostHealthUp);
    r.Field("intervalCostHealthUp", &MainBuildController::intervalCostHealthUp);
    r.Field("intervalHealthUp", &MainBuildController::intervalHealthUp);
    r.Field("mainBuildWindow", &MainBuildController::mainBuildWindow);
    r.Field("costText", &MainBuildController::costText);
    r.Field("levelText", &MainBuildController::levelText);
    r.Field("button", &MainBuildController::button);
    r.Field("textAD", &MainBuildController::textAD);
    r.Field("textCoin", &MainBuildController::textCoin);
    r.Field("currentLevel", &MainBuildController::currentLevel);
    r.Method("ChangeMainBuildWindow", &MainBuildController::ChangeMainBuildWindow);
    r.Method("IncreaseHpBuildings", &MainBuildController::IncreaseHpBuildings);
}

// The base writes its own part first; these values sit under a separate key, apart from the base's
// names.
void MainBuildController::DumpState(nlohmann::json& out) const {
    CompleteBuildingController::DumpState(out);
    out["headquarters"] = {{"currentLevel", currentLevel},
                           {"currentCostHealthUp", currentCostHealthUp},
                           {"isClaimReward", isClaimReward}};
}

}  // namespace outpost
