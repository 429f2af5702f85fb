#include "buildings/CompleteBuildingController.h"

#include <nlohmann/json.hpp>

#include "construction/BuildController.h"
#include "hero/CameraController.h"
#include "hero/MovementPlayer.h"
#include "hero/PlayerController.h"
#include "level/WaveController.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "presentation/OffscreenMarker.h"

namespace outpost {

void CompleteBuildingController::InitializationBuild() {}
void CompleteBuildingController::InitializationSaves() {}
void CompleteBuildingController::UpdateSaves() {}
void CompleteBuildingController::InitializationHealth() {}
void CompleteBuildingController::ChangeHealthBar() {}
void CompleteBuildingController::ResetHealth() {}
void CompleteBuildingController::GetDamage(int) {}
void CompleteBuildingController::IncreaseHealth(int) {}
void CompleteBuildingController::ChangeHealthBuildingsBot(int) {}
void CompleteBuildingController::DestroyBuildings() {}
void CompleteBuildingController::ChangeButtonVisual(SceneObject*, SceneObject*, Image*, const Sprite&, bool, bool) {}
void CompleteBuildingController::CloseTutorialWindow() {}
void CompleteBuildingController::ChangeSettingsLevelingWindow(bool) {}

void CompleteBuildingController::Reflect(Reflection<CompleteBuildingController>& r) {
    r.Field("isMainBuildings", &CompleteBuildingController::isMainBuildings);
    r.Field("_typeBuildings", &CompleteBuildingController::_typeBuildings);
    r.Field("_movementPlayer", &CompleteBuildingController::_movementPlayer);
    r.Field("_playerController", &CompleteBuildingController::_playerController);
    r.Field("_cameraController", &CompleteBuildingController::_cameraController);
    r.Field("_waveController", &CompleteBuildingController::_waveController);
    r.Field("buildController", &CompleteBuildingController::buildController);
    r.Field("_offscreenMarker", &CompleteBuildingController::_offscreenMarker);
    r.Field("additiveObjects", &CompleteBuildingController::additiveObjects);
    r.Field("health", &CompleteBuildingController::health);
    r.Field("healthBar", &CompleteBuildingController::healthBar);
    r.Field("healthText", &CompleteBuildingController::healthText);
    r.Field("damageTextPlace", &CompleteBuildingController::damageTextPlace);
    r.Field("rewardButtonSprite", &CompleteBuildingController::rewardButtonSprite);
    r.Field("regularButtonSprite", &CompleteBuildingController::regularButtonSprite);
    r.Field("tutorialWindow", &CompleteBuildingController::tutorialWindow);
    r.Field("cameraUpLayer", &CompleteBuildingController::cameraUpLayer);
    r.Field("explosion", &CompleteBuildingController::explosion);
    r.Method("CloseTutorialWindow", &CompleteBuildingController::CloseTutorialWindow);
}

void CompleteBuildingController::DumpState(nlohmann::json& out) const {
    out["building"] = {{"side", _typeBuildings == TypeBuildings::Player ? "Player" : "Enemy"},
                       {"healthPoints", healthPoints}, {"health", health}, {"isDestroy", isDestroy}};
}

}  // namespace outpost
