#include "level/WaveController.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "level/SaveKeys.h"
#include "level/SaveReadings.h"
#include "monetisation/AdsController.h"
#include "platform/app/World.h"

namespace outpost {

void WaveController::Initialization() {
    RequestGameBanner();
    Invoke([this] { ChangeFrameRate(); }, 2.0f);
    isActivateBackupWindow = false;
    multiplier = 3;
    InitializationSaves();
    ChangeCapacityEnemy();
    InitializationText();
    InitializationBase();
    ChangeHPEnemyBuilginds();
}

void WaveController::InitializationSaves() {
    Prefs& prefs = world().prefs;
    // A damaged store may hold a level or attempt count below 1; read it sanely and leave the
    // stored value alone until a win or a restart writes it.
    if (prefs.HasKey(keys::NumberWave))
        numberWave = ReadLevelNumber(prefs);
    else
        prefs.SetInt(keys::NumberWave, numberWave);
    if (prefs.HasKey(keys::AllAttempts)) {
        allAttempts = ReadAttempts(prefs);
    } else {
        allAttempts = 1;
        prefs.SetInt(keys::AllAttempts, 1);
    }
}

void WaveController::ChangeFrameRate() {
    world().settings.vSyncCount = 0;
    world().settings.targetFrameRate = 60;
}

void WaveController::InitializationText() {
    if (countWaveText) countWaveText->text = fmt::format("Level {0}", numberWave);
}

void WaveController::RequestGameBanner() { AdsController::ShowBannerAD(world(), "game"); }
void WaveController::ChangeCapacityEnemy() {}
void WaveController::InitializationBase() {}
void WaveController::ChangeHPEnemyBuilginds() {}

void WaveController::Reflect(Reflection<WaveController>& r) {
    r.Field("pointTeleport", &WaveController::pointTeleport);
    r.Field("waveTrigger", &WaveController::waveTrigger);
    r.Field("allBarracksPlayer", &WaveController::allBarracksPlayer);
    r.Field("buildControllersBomb", &WaveController::buildControllersBomb);
    r.Field("fence", &WaveController::fence);
    r.Field("callForBackupWindow", &WaveController::callForBackupWindow);
    r.Field("notification1Wave", &WaveController::notification1Wave);
    r.Field("notification2Wave", &WaveController::notification2Wave);
    r.Field("notificationWinWindow", &WaveController::notificationWinWindow);
    r.Field("winWindow", &WaveController::winWindow);
    r.Field("backRewardObejct", &WaveController::backRewardObejct);
    r.Field("backNoRewardObejct", &WaveController::backNoRewardObejct);
    r.Field("loseWindow", &WaveController::loseWindow);
    r.Field("icon", &WaveController::icon);
    r.Field("multiplierWinWindow", &WaveController::multiplierWinWindow);
    r.Field("countWaveText", &WaveController::countWaveText);
    r.Field("timerText", &WaveController::timerText);
    r.Field("unlockedText", &WaveController::unlockedText);
    r.Field("unlockedDescriptions", &WaveController::unlockedDescriptions);
    r.Field("unlockedIcon", &WaveController::unlockedIcon);
    r.Field("cameraUpLayerHp", &WaveController::cameraUpLayerHp);
}

void WaveController::DumpState(nlohmann::json& out) const {
    out["waveController"] = {{"numberWave", numberWave}, {"allAttempts", allAttempts}, {"multiplier", multiplier},
                             {"isStartTimer", isStartTimer}, {"isStartWave", isStartWave}};
}

}  // namespace outpost
