#include "level/WaveController.h"

#include <algorithm>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "buildings/BarracksController.h"
#include "buildings/CompleteBuildingController.h"
#include "construction/BuildController.h"
#include "hero/PlayerController.h"
#include "presentation/OffscreenMarker.h"
#include "hero/MovementPlayer.h"
#include "level/SaveKeys.h"
#include "level/SaveReadings.h"
#include "monetisation/AdsController.h"
#include "monetisation/AppEvents.h"
#include "monetisation/RateUsController.h"
#include "platform/app/World.h"
#include "platform/core/Scene.h"
#include "presentation/SoundManager.h"
#include "units/BotController.h"

namespace outpost {

void WaveController::Initialization() {
    RequestGameBanner();
    Invoke([this] { ChangeFrameRate(); }, 2.0f);
    _movementPlayer = scene().FindFirst<MovementPlayer>();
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

namespace {

using Units = std::vector<Ref<BotController>>;

void Append(Units& list, BotController* unit) { list.emplace_back(unit); }

void RemoveFirst(Units& list, BotController* unit) {
    auto it = std::find(list.begin(), list.end(), unit);
    if (it != list.end()) list.erase(it);
}

// Orders are given to a copy of the list: a unit may leave the registries while it obeys,
// and a unit destroyed meanwhile reads as null and is skipped.
template <class Order>
void ForEachUnit(const Units& list, Order order) {
    const Units snapshot = list;
    for (const Ref<BotController>& unit : snapshot)
        if (BotController* u = unit.Get()) order(*u);
}

void SetShown(const Ref<SceneObject>& object, bool shown) {
    if (object) object->SetActive(shown);
}

bool IsShown(const Ref<SceneObject>& object) { return object && object->ActiveSelf(); }

}  // namespace

void WaveController::StartTimerWave(bool isNeedBreak, float breakTime) {
    if (isStartTimer) return;
    if (!isStartLevel) {
        isStartLevel = true;
        // The store, not the fields: a barracks complete at load starts the timer from its enable
        // hook, before the start-up has read the level and the attempt count.
        const Prefs& prefs = world().prefs;
        AppEvents::LevelStartEvent(world(), ReadLevelNumber(prefs), "01_name", ReadAttempts(prefs), 1);
    }
    // Only the previous timer goes: the teleport, the notifications and the sequences of a win
    // or a lose that are under way keep running.
    StopSequence(timerHandle);
    ChangeMultiplierCooldown(1.0f);
    timerHandle = StartSequence(TimerSequence(30.0f, isNeedBreak, breakTime));
}

Sequence WaveController::TimerSequence(float time, bool isNeedBreak, float breakTime) {
    if (!isStartWave) {
        SetShown(fence, false);
        SetShown(waveTrigger, true);
    }
    SetShown(notification2Wave, false);
    timer = time;
    timerBreak = breakTime;
    isStartTimer = true;
    if (timerText) timerText->object().SetActive(false);
    world().prefs.SetInt(keys::IsActiveWave, 1);
    if (isNeedBreak) {
        while (timerBreak > 0) {
            timerBreak -= scene().time.deltaTime;
            co_await NextFrame();
        }
    }
    if (timerText) timerText->object().SetActive(true);
    while (timer > 0) {
        if (timer < 50 && IsShown(waveTrigger)) SetShown(waveTrigger, false);
        if (timer < 10 && !IsShown(callForBackupWindow) && !isActivateBackupWindow) {
            isActivateBackupWindow = true;
            UpdateBackupText();
            SetShown(callForBackupWindow, true);
        }
        timer -= scene().time.deltaTime;
        // The last frame of the countdown overshoots below zero; it still reads 0.0.
        if (timerText) timerText->text = fmt::format("Next Wave {0:.1f}", std::max(timer, 0.0f));
        co_await NextFrame();
    }
    isActivateBackupWindow = false;
    isStartTimer = false;
    SetShown(callForBackupWindow, false);
    if (timerText) timerText->object().SetActive(false);
    StartWave();
    if (_soundManager) _soundManager->PlaySound(_soundManager->StartWaveSound());
    StopSequence(notificationHandle_);
    notificationHandle_ = StartSequence(NotificationSequence());
}

Sequence WaveController::NotificationSequence() {
    SetShown(notification1Wave, true);
    SetShown(notification2Wave, true);
    co_await WaitForSeconds(2.0f);
    SetShown(notification1Wave, false);
}

void WaveController::StartWave() {
    isStartWave = true;
    ChangeMultiplierCooldown(2.0f);
    ForEachUnit(activeUnits, [](BotController& u) { u.MoveToBase(); });
    ForEachUnit(activeUnits, [](BotController& u) { u.isDefendBase = false; });
    AddAttackPlayerUnits();
}

void WaveController::AddAttackPlayerUnits() {
    for (const Ref<BotController>& unit : activePlayerUnits) attackPlayerUnits.push_back(unit);
}

void WaveController::EndWave() {
    isStartWave = false;
    SetShown(notification2Wave, false);
    ForEachUnit(allEnemyUnits, [](BotController& u) { u.DieInstantly(); });
    for (const Ref<BotController>& unit : allEnemyUnits) RemoveFirst(activeUnits, unit.Get());
    allEnemyUnits.clear();
    ForEachUnit(allPlayerUnits, [](BotController& u) { u.TeleportOnPointBase(); });
}

void WaveController::DefendMainBuild(TypeBuildings type) {
    if (type == TypeBuildings::Enemy)
        ForEachUnit(allEnemyUnits, [](BotController& u) { u.DefendMainBuild(); });
    else if (type == TypeBuildings::Player)
        ForEachUnit(allPlayerUnits, [](BotController& u) { u.DefendMainBuild(); });
}

void WaveController::TeleportHero() {
    StopSequence(teleportHandle_);
    teleportHandle_ = StartSequence(TeleportSequence());
}

Sequence WaveController::TeleportSequence() {
    co_await WaitForSeconds(3.0f);
    if (_movementPlayer) {
        _movementPlayer->IsCanMove(false);
        if (pointTeleport) _movementPlayer->transform().SetPosition(pointTeleport->transform.Position());
    }
    co_await WaitForSeconds(1.0f);
    if (_movementPlayer) _movementPlayer->IsCanMove(true);
    if (numberWave == 2) ShowRateUs();
}

void WaveController::AddAllUnits(BotController* unit, TypeBot type) {
    if (type == TypeBot::Enemy)
        Append(allEnemyUnits, unit);
    else if (type == TypeBot::Player)
        Append(allPlayerUnits, unit);
}

void WaveController::RemoveUnit(BotController* unit, TypeBot type) {
    if (type == TypeBot::Enemy)
        RemoveFirst(allEnemyUnits, unit);
    else if (type == TypeBot::Player)
        RemoveFirst(allPlayerUnits, unit);
}

void WaveController::AddActiveUnit(BotController* unit) { Append(activeUnits, unit); }
void WaveController::AddActivePlayerUnit(BotController* unit) { Append(activePlayerUnits, unit); }
void WaveController::RemoveActiveUnit(BotController* unit) { RemoveFirst(activeUnits, unit); }

void WaveController::RemoveActivePlayerUnit(BotController* unit) {
    RemoveFirst(activePlayerUnits, unit);
    // A unit that lived through waves is listed once per wave; its death takes out every entry,
    // or the wave would never run out of attackers and no timer would follow.
    std::erase(attackPlayerUnits, Ref<BotController>(unit));
    if (attackPlayerUnits.empty()) StartTimerWave(false, 0.0f);
}

void WaveController::ChangeMultiplierCooldown(float value) {
    for (const Ref<BarracksController>& barracks : barracksControllers)
        if (BarracksController* b = barracks.Get()) b->MultiplierCooldown(value);
}
void WaveController::EnableNewBarrackPlayer() {}
void WaveController::Lose() {}
void WaveController::Revive() {}
void WaveController::Restart() {}
void WaveController::ClaimRewardWinWindow() {}
void WaveController::CloseWinWindow() {}

void WaveController::UpdateBackupText() {}
void WaveController::ShowRateUs() {
    if (RateUsController* prompt = scene().FindFirst<RateUsController>()) prompt->ShowWindowRateUs();
}

void WaveController::Reflect(Reflection<WaveController>& r) {
    r.Field("_playerController", &WaveController::_playerController);
    r.Field("pointTeleport", &WaveController::pointTeleport);
    r.Field("anotherBuildingsEnemy", &WaveController::anotherBuildingsEnemy);
    r.Field("secondTurret", &WaveController::secondTurret);
    r.Field("newBuilginsEnemy", &WaveController::newBuilginsEnemy);
    r.Field("waveTrigger", &WaveController::waveTrigger);
    r.Field("barracksControllers", &WaveController::barracksControllers);
    r.Field("allBarracksPlayer", &WaveController::allBarracksPlayer);
    r.Field("buildControllersBarracks", &WaveController::buildControllersBarracks);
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
    r.Field("_offscreenMarker", &WaveController::_offscreenMarker);
    r.Field("cameraUpLayerHp", &WaveController::cameraUpLayerHp);
    r.Field("_soundManager", &WaveController::_soundManager);
    r.Method("ChangeStateTeleport", &WaveController::ChangeStateTeleport);
    r.Method("TeleportHero", &WaveController::TeleportHero);
    r.Method("Revive", &WaveController::Revive);
    r.Method("Restart", &WaveController::Restart);
    r.Method("ClaimRewardWinWindow", &WaveController::ClaimRewardWinWindow);
    r.Method("CloseWinWindow", &WaveController::CloseWinWindow);
}

void WaveController::DumpState(nlohmann::json& out) const {
    out["waveController"] = {{"numberWave", numberWave}, {"allAttempts", allAttempts}, {"multiplier", multiplier},
                             {"isStartTimer", isStartTimer}, {"isStartWave", isStartWave},
                             {"isStartLevel", isStartLevel}, {"isNeedTeleport", isNeedTeleport},
                             {"timer", timer}, {"timerBreak", timerBreak},
                             {"allEnemyUnits", allEnemyUnits.size()}, {"allPlayerUnits", allPlayerUnits.size()},
                             {"activeUnits", activeUnits.size()}, {"activePlayerUnits", activePlayerUnits.size()},
                             {"attackPlayerUnits", attackPlayerUnits.size()}};
}

}  // namespace outpost
