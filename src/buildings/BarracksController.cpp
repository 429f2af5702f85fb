#include "buildings/BarracksController.h"

#include <nlohmann/json.hpp>

#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "units/BotController.h"
#include "units/PointsUnitsController.h"

namespace outpost {

void BarracksController::OnEnable() {}
void BarracksController::OnStart() {}
void BarracksController::InitializationBarrakcs() {}
void BarracksController::SetCapacity(int) {}
void BarracksController::SpawnUnit() {}
void BarracksController::DeathUnit(SceneObject*, bool, bool) {}
void BarracksController::ChangeBarracksWindow(bool) {}
void BarracksController::OpenWindow() {}
void BarracksController::CloseWindow() {}
void BarracksController::ChangeWindow(bool) {}
void BarracksController::UpdateText() {}
void BarracksController::CheckADAction() {}
void BarracksController::IncreaseUnits() {}
void BarracksController::IncreaseADUnits() {}
void BarracksController::RewardUnits() {}
void BarracksController::RewardLeveling(bool) {}

void BarracksController::Reflect(Reflection<BarracksController>& r) {
    r.Base<CompleteBuildingController>();
    r.Field("_typeBarracks", &BarracksController::_typeBarracks);
    r.Field("unitPrefab", &BarracksController::unitPrefab);
    r.Field("unitPrefabAD", &BarracksController::unitPrefabAD);
    r.Field("unitSpawn", &BarracksController::unitSpawn);
    r.Field("_pointsUnitsController", &BarracksController::_pointsUnitsController);
    r.Field("_pointsUnitsControllerBackUpUnits", &BarracksController::_pointsUnitsControllerBackUpUnits);
    r.Field("mainBuildPointPlayer", &BarracksController::mainBuildPointPlayer);
    r.Field("mainBuildPointEnemy", &BarracksController::mainBuildPointEnemy);
    r.Field("targetMainBuild", &BarracksController::targetMainBuild);
    r.Field("cooldownSpawn", &BarracksController::cooldownSpawn);
    r.Field("multiplierCooldown", &BarracksController::multiplierCooldown);
    r.Field("capacityUnitEnemy", &BarracksController::capacityUnitEnemy);
    r.Field("maximumCapacityUnitsPlayer", &BarracksController::maximumCapacityUnitsPlayer);
    r.Field("maximumCapacityUnitsADPlayer", &BarracksController::maximumCapacityUnitsADPlayer);
    r.Field("currentCapacityUnitPlayer", &BarracksController::currentCapacityUnitPlayer);
    r.Field("currentCapacityUnitADPlayer", &BarracksController::currentCapacityUnitADPlayer);
    r.Field("intervalCapacity", &BarracksController::intervalCapacity);
    r.Field("currentCost", &BarracksController::currentCost);
    r.Field("intervalCost", &BarracksController::intervalCost);
    r.Field("countUnitsText", &BarracksController::countUnitsText);
    r.Field("barracksWindow", &BarracksController::barracksWindow);
    r.Field("waveWindow", &BarracksController::waveWindow);
    r.Field("iconAD", &BarracksController::iconAD);
    r.Field("costText", &BarracksController::costText);
    r.Field("textUnitAD", &BarracksController::textUnitAD);
    r.Field("capacityText", &BarracksController::capacityText);
    r.Field("timerImager", &BarracksController::timerImager);
    r.Method("ChangeBarracksWindow", &BarracksController::ChangeBarracksWindow);
    r.Method("OpenWindow", &BarracksController::OpenWindow);
    r.Method("CloseWindow", &BarracksController::CloseWindow);
    r.Method("IncreaseUnits", &BarracksController::IncreaseUnits);
    r.Method("IncreaseADUnits", &BarracksController::IncreaseADUnits);
    r.Method("RewardUnits", &BarracksController::RewardUnits);
}

void BarracksController::DumpState(nlohmann::json& out) const {
    CompleteBuildingController::DumpState(out);
    out["barracks"] = {{"kind", static_cast<int>(_typeBarracks)}, {"currentCountAllUnit", currentCountAllUnit},
                       {"currentCapacity", currentCapacity}};
}

}  // namespace outpost
