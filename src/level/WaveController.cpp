#include "level/WaveController.h"

#include <algorithm>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "buildings/BarracksController.h"
#include "buildings/CompleteBuildingController.h"
#include "construction/BombController.h"
#include "construction/BuildController.h"
#include "hero/ExoskeletonController.h"
#include "hero/PlayerController.h"
#include "level/BackupUnitsController.h"
#include "level/ReviveUnitsController.h"
#include "presentation/OffscreenMarker.h"
#include "hero/MovementPlayer.h"
#include "hero/TouchDynamicJoystick.h"
#include "level/PauseController.h"
#include "level/SaveKeys.h"
#include "level/SaveReadings.h"
#include "monetisation/AdsController.h"
#include "monetisation/AppEvents.h"
#include "monetisation/RateUsController.h"
#include "platform/app/World.h"
#include "platform/core/Scene.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "presentation/SoundManager.h"
#include "units/BotController.h"
#include "level/Saturating.h"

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
    // The bombs of a level from 7 on stand from its start as well, not only from the next win:
    // a restart would otherwise take the bombs built, and the sites to build them, off the field
    // for the whole level while the store says they stand.
    EnableBombs();
    ChangeHPEnemyBuilginds();
    // The last win's reward was never claimed (the run ended under its window or before it
    // opened): the window offers it again.
    if (world().prefs.GetInt(keys::IsWinRewardUnclaimed) == 1) ShowWinWindow();
}

// A missing key is written at once, so StartTimerWave, which reads the store and not the fields,
// reports the same level and attempt as this object holds.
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

namespace {

using Units = std::vector<Ref<BotController>>;

// There is no check for duplicates: a unit appended twice needs two removals.
void Append(Units& list, BotController* unit) { list.emplace_back(unit); }

// Takes out one entry at most and does nothing when the unit is not listed.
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

// A missing object reads as hidden, so callers need no null check of their own.
bool IsShown(const Ref<SceneObject>& object) { return object && object->ActiveSelf(); }

// Switches the whole object that carries the component, not the component alone.
template <class T>
void SetShown(const Ref<T>& component, bool shown) {
    if (component) component->object().SetActive(shown);
}

// Entry `index` of a list the scene authors per level, or null past its end.
template <class T>
T* Entry(const std::vector<Ref<T>>& list, int index) {
    // Negative indexes are expected too: callers pass values such as numberWave - 2, which is -1
    // on level 1.
    if (index < 0 || index >= static_cast<int>(list.size())) return nullptr;
    return list[static_cast<size_t>(index)].Get();
}

// The player's barracks slots are restored only once a wave timer has ever run.
bool HasActiveWave(const Prefs& prefs) { return prefs.GetInt(keys::IsActiveWave) == 1; }

// Coins for a win without the multiplier; at x3 the claim is worth 150.
constexpr int kWinReward = 50;
constexpr const char* kLevelName = "01_name";

}  // namespace

// --- level set-up of both bases ----------------------------------------------------------------

void WaveController::ChangeCapacityEnemy() {
    // The whole list is updated, including barracks not yet in play, so one that opens later
    // already has the current level's capacity. Buildings without a BarracksController are passed
    // over.
    for (const Ref<CompleteBuildingController>& building : newBuilginsEnemy)
        if (CompleteBuildingController* b = building.Get())
            if (auto* barracks = b->object().GetComponent<BarracksController>()) barracks->SetCapacity(numberWave);
}

void WaveController::ChangeHPEnemyBuilginds() {
    const int healthEnemy = SaturatingAdd(SaturatingMul(10, numberWave), 90);
    for (const Ref<CompleteBuildingController>& building : anotherBuildingsEnemy)
        if (CompleteBuildingController* b = building.Get()) b->ChangeHealthBuildingsBot(healthEnemy);
}

// The same building can be offered many times, as secondTurret is on every pass of
// InitializationBase, so the search keeps each one to a single entry.
void WaveController::AddBuildingInPlay(CompleteBuildingController* building) {
    if (building && std::find(anotherBuildingsEnemy.begin(), anotherBuildingsEnemy.end(), building) ==
                        anotherBuildingsEnemy.end())
        anotherBuildingsEnemy.emplace_back(building);
}

void WaveController::InitializationBase() {
    const int m = std::min(static_cast<int>(newBuilginsEnemy.size()), numberWave);
    const bool restoreSlots = HasActiveWave(world().prefs);
    for (int i = 0; i < m; ++i) {
        CompleteBuildingController* building = Entry(newBuilginsEnemy, i);
        AddBuildingInPlay(building);
        // In play from level 4 on, and standing from the level's start: a turret in play and
        // hidden would be counted but could be neither seen nor destroyed.
        if (numberWave > 3) {
            AddBuildingInPlay(secondTurret.Get());
            SetShown(secondTurret, true);
        }
        if (building) building->object().SetActive(true);
        if (i > 0 && restoreSlots) {
            if (BuildController* site = Entry(buildControllersBarracks, i - 1); site && _playerController)
                _playerController->BuildControllers().emplace_back(site);
            if (SceneObject* slot = Entry(allBarracksPlayer, i)) slot->SetActive(true);
        }
    }
}

// Expects numberWave to be raised already. After the win of level 1 it is 2, which opens slot 1
// and hands site 0 to the hero.
void WaveController::EnableNewBarrackPlayer() {
    // With no slot left to open, the tutorial flag and the marker stay as they are.
    if (static_cast<int>(allBarracksPlayer.size()) < numberWave) return;
    world().prefs.SetInt(keys::TutorialEnd, 0);
    if (SceneObject* slot = Entry(allBarracksPlayer, numberWave - 1)) slot->SetActive(true);
    if (_offscreenMarker) _offscreenMarker->ActivateMarker();
    if (!_playerController) return;
    if (BuildController* site = Entry(buildControllersBarracks, numberWave - 2))
        _playerController->BuildControllers().emplace_back(site);
    // Called after the new site has joined the hero's list, so the mark can take it into account.
    _playerController->ChangeMark();
}

Sequence WaveController::EnableNewBarrackEnemy() {
    co_await WaitForSeconds(5.0f);
    // numberWave is read after the wait. With five buildings, level 6 has nothing to open and ends
    // here, before the second turret is considered.
    if (static_cast<int>(newBuilginsEnemy.size()) < numberWave) co_return;
    if (numberWave > 3) AddBuildingInPlay(secondTurret.Get());
    CompleteBuildingController* building = Entry(newBuilginsEnemy, numberWave - 1);
    AddBuildingInPlay(building);
    if (building) building->object().SetActive(true);
}

void WaveController::EnableBombs() {
    if (numberWave <= 6) return;
    // A copy is walked, so a change to the member list while objects are being switched on cannot
    // upset the loop.
    const std::vector<Ref<SceneObject>> sites = buildControllersBomb;
    for (const Ref<SceneObject>& site : sites) SetShown(site, true);
    ShowBombControllers();
}

void WaveController::ShowBombControllers() {
    const std::vector<Ref<BombController>> bombs = bombControllers;
    for (const Ref<BombController>& bomb : bombs) {
        BombController* b = bomb.Get();
        if (!b) continue;
        // A bomb tied to a site appears only when that site's saved state is 1. A bomb without a
        // site appears in any case.
        if (const BuildController* site = b->buildController.Get();
            site && ReadSiteState(world().prefs, keys::SiteState(site->object().name)) != 1)
            continue;
        b->object().SetActive(true);
    }
}

Sequence WaveController::ResetBaseSequence() {
    co_await WaitForSeconds(5.0f);
    ResetBarracksPlayer();
    // The new level's health is handed to the buildings before ResetHealth is called on them
    // below.
    ChangeHPEnemyBuilginds();
    // Destroyed buildings come back, all at full health.
    const std::vector<Ref<CompleteBuildingController>> inPlay = anotherBuildingsEnemy;
    // All buildings are switched on before the first one is reset. Both passes use the same copy,
    // so a building that joins in between is not part of this reset.
    for (const Ref<CompleteBuildingController>& building : inPlay) SetShown(building, true);
    for (const Ref<CompleteBuildingController>& building : inPlay)
        if (CompleteBuildingController* b = building.Get()) b->ResetHealth();
}

void WaveController::ResetBarracksPlayer() {
    if (!HasActiveWave(world().prefs)) return;
    const int m = std::min(static_cast<int>(newBuilginsEnemy.size()), numberWave);
    // Slot 0 is left alone, as in InitializationBase. The bound comes from the enemy list, and
    // Entry covers a shorter list of player slots.
    for (int i = 1; i < m; ++i)
        if (SceneObject* slot = Entry(allBarracksPlayer, i)) slot->SetActive(true);
}

void WaveController::StartTimerWave(bool isNeedBreak, float breakTime) {
    if (isStartTimer) return;
    if (!isStartLevel) {
        isStartLevel = true;
        // The store, not the fields: a barracks complete at load starts the timer from its enable
        // hook, before the start-up has read the level and the attempt count.
        Prefs& prefs = world().prefs;
        const int attempt = ReadAttempts(prefs);
        // One report per attempt: the first timer of a process that starts again on an attempt
        // already reported (the game was quit and opened again) stays silent. A lose later in
        // the same run clears the start flag and reports the level again, as it always did.
        const bool reportedBefore = !isLevelStartSeen_ && prefs.GetInt(keys::LevelStartAttempt) == attempt;
        isLevelStartSeen_ = true;
        if (!reportedBefore) {
            AppEvents::LevelStartEvent(world(), ReadLevelNumber(prefs), "01_name", attempt, 1);
            prefs.SetInt(keys::LevelStartAttempt, attempt);
        }
    }
    // Only the previous timer goes: the teleport, the notifications and the sequences of a win
    // or a lose that are under way keep running.
    StopSequence(timerHandle);
    // Each timer offers backup once, whatever ended the previous one; an offer still open
    // from it goes with it.
    isActivateBackupWindow = false;
    if (IsShown(callForBackupWindow)) CloseBackupWindow();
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
        // One window at a time: the offer waits while another one is up (the exoskeleton's,
        // which its body opens when it meets the hero, the skins shop, ...).
        if (timer < 10 && !IsShown(callForBackupWindow) && !isActivateBackupWindow && !OtherWindowUp()) {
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
    CloseBackupWindow();
    if (timerText) timerText->object().SetActive(false);
    StartWave();
    if (_soundManager) _soundManager->PlaySound(_soundManager->StartWaveSound());
    StopSequence(notificationHandle_);
    notificationHandle_ = StartSequence(NotificationSequence());
}

Sequence WaveController::NotificationSequence() {
    SetShown(notification1Wave, true);
    // Only the first notice goes after two seconds. This one stays until the next timer or EndWave
    // hides it.
    SetShown(notification2Wave, true);
    co_await WaitForSeconds(2.0f);
    SetShown(notification1Wave, false);
}

void WaveController::StartWave() {
    isStartWave = true;
    // Holds for the wave and until the next timer sets the multiplier back to 1.
    ChangeMultiplierCooldown(2.0f);
    ForEachUnit(activeUnits, [](BotController& u) { u.MoveToBase(); });
    // A separate pass, so the flag is cleared only after every unit has been given its order to
    // move.
    ForEachUnit(activeUnits, [](BotController& u) { u.isDefendBase = false; });
    AddAttackPlayerUnits();
}

void WaveController::AddAttackPlayerUnits() {
    // The wave lasts as long as this list has entries. It is added to and not replaced, so
    // survivors of an earlier wave are entered again.
    for (const Ref<BotController>& unit : activePlayerUnits) attackPlayerUnits.push_back(unit);
}

void WaveController::EndWave() {
    isStartWave = false;
    SetShown(notification2Wave, false);
    ForEachUnit(allEnemyUnits, [](BotController& u) { u.DieInstantly(); });
    // Must run before the registry is cleared, because afterwards nothing here tells which active
    // units were enemies.
    for (const Ref<BotController>& unit : allEnemyUnits) RemoveFirst(activeUnits, unit.Get());
    allEnemyUnits.clear();
    // The player's units survive the end of a wave and return to their points.
    ForEachUnit(allPlayerUnits, [](BotController& u) { u.TeleportOnPointBase(); });
}

void WaveController::DefendMainBuild(TypeBuildings type) {
    if (type == TypeBuildings::Enemy) {
        headquartersHitAt_[static_cast<int>(TypeBot::Enemy)] = scene().time.time;
        ForEachUnit(allEnemyUnits, [](BotController& u) { u.DefendMainBuild(); });
    } else if (type == TypeBuildings::Player) {
        headquartersHitAt_[static_cast<int>(TypeBot::Player)] = scene().time.time;
        ForEachUnit(allPlayerUnits, [](BotController& u) { u.DefendMainBuild(); });
    }
}

bool WaveController::IsHeadquartersUnderAttack(TypeBot side) const {
    // Longer than any unit's or turret's time between two shots.
    constexpr double kThreatLasts = 5.0;
    if (side != TypeBot::Enemy && side != TypeBot::Player) return false;
    return scene().time.time - headquartersHitAt_[static_cast<int>(side)] < kThreatLasts;
}

void WaveController::TeleportHero() {
    // A run stopped while the hero is held still is made good by the new run, which ends by
    // letting him move again.
    StopSequence(teleportHandle_);
    teleportHandle_ = StartSequence(TeleportSequence());
}

Sequence WaveController::TeleportSequence() {
    co_await WaitForSeconds(3.0f);
    if (_movementPlayer) {
        // The hero is held from the jump until one second after it, so control returns about four
        // seconds after the call.
        _movementPlayer->IsCanMove(false);
        if (pointTeleport) _movementPlayer->transform().SetPosition(pointTeleport->transform.Position());
    }
    co_await WaitForSeconds(1.0f);
    if (_movementPlayer) _movementPlayer->IsCanMove(true);
    // Win has already raised the level, so 2 means the teleport that follows the first win.
    if (numberWave == 2) ShowRateUs();
}

void WaveController::AddAllUnits(BotController* unit, TypeBot type) {
    if (type == TypeBot::Enemy)
        Append(allEnemyUnits, unit);
    else if (type == TypeBot::Player)
        Append(allPlayerUnits, unit);
}

// Clears the unit from its side's registry only; the active lists have removers of their own.
void WaveController::RemoveUnit(BotController* unit, TypeBot type) {
    if (type == TypeBot::Enemy)
        RemoveFirst(allEnemyUnits, unit);
    else if (type == TypeBot::Player)
        RemoveFirst(allPlayerUnits, unit);
}

// This list holds units of both sides, which is why EndWave and Lose each strike only their own
// side from it.
void WaveController::AddActiveUnit(BotController* unit) { Append(activeUnits, unit); }
void WaveController::AddActivePlayerUnit(BotController* unit) { Append(activePlayerUnits, unit); }
void WaveController::RemoveActiveUnit(BotController* unit) { RemoveFirst(activeUnits, unit); }

void WaveController::RemoveActivePlayerUnit(BotController* unit) {
    RemoveFirst(activePlayerUnits, unit);
    // A unit that lived through waves is listed once per wave; its death takes out every entry,
    // or the wave would never run out of attackers and no timer would follow.
    RemoveAttacker(unit);
    if (attackPlayerUnits.empty()) StartTimerWave(false, 0.0f);
}

void WaveController::RemoveAttacker(BotController* unit) {
    // By the unit itself, never by comparing references: every reference to a unit that is
    // gone reads as null, and would match any other such entry.
    std::erase_if(attackPlayerUnits, [unit](const Ref<BotController>& r) { return unit && r.Get() == unit; });
}

void WaveController::UnitOnSpot(BotController* unit) {
    const size_t before = attackPlayerUnits.size();
    RemoveAttacker(unit);
    if (before > 0 && attackPlayerUnits.empty()) StartTimerWave(false, 0.0f);
}

void WaveController::PruneRegistries() {
    const auto gone = [](const Ref<BotController>& r) {
        const BotController* unit = r.Get();
        return !unit || unit->IsDie();
    };
    const bool hadAttackers = !attackPlayerUnits.empty();
    for (Units* list : {&allEnemyUnits, &allPlayerUnits, &activeUnits, &activePlayerUnits, &attackPlayerUnits})
        std::erase_if(*list, gone);
    if (hadAttackers && attackPlayerUnits.empty()) StartTimerWave(false, 0.0f);
}

bool WaveController::OtherWindowUp() {
    if (!_exoskeletonController) _exoskeletonController = scene().FindFirst<ExoskeletonController>();
    const ExoskeletonController* exoskeleton = _exoskeletonController.Get();
    const SceneObject* offer = exoskeleton ? exoskeleton->exoskeletonWindow.Get() : nullptr;
    if (IsShown(winWindow) || IsShown(loseWindow) || (offer && offer->ActiveInHierarchy())) return true;
    // The windows the HUD and the first start open: the skins shop, the first choice of a skin,
    // the privacy policy, rate-us.
    for (const char* window : {"SkinsShop/Window", "SkinsWindow/Window", "PrivacyWindow/Window", "RateUsWindow/Window"})
        if (const SceneObject* w = scene().Find(window); w && w->ActiveInHierarchy()) return true;
    return false;
}

void WaveController::ChangeMultiplierCooldown(float value) {
    for (const Ref<BarracksController>& barracks : barracksControllers)
        if (BarracksController* b = barracks.Get()) b->MultiplierCooldown(value);
}

void WaveController::ActivateExoskeleton() {
    // Looked up on first use and kept; a reference that reads as null is looked up again.
    if (!_exoskeletonController) _exoskeletonController = scene().FindFirst<ExoskeletonController>();
    if (ExoskeletonController* exoskeleton = _exoskeletonController.Get()) exoskeleton->ActivateExoskeleton();
}

// --- win --------------------------------------------------------------------------------------

void WaveController::Win() {
    World& w = world();
    AppEvents::LevelFinishEvent(w, numberWave, kLevelName, allAttempts, 1, "Win");
    if (_soundManager) _soundManager->PlaySound(_soundManager->WinSound());
    EndWave();
    isStartLevel = false;
    isStartTimer = false;
    attackPlayerUnits.clear();
    allAttempts = SaturatingAdd(allAttempts, 1);
    numberWave = SaturatingAdd(numberWave, 1);
    w.prefs.SetInt(keys::AllAttempts, allAttempts);
    w.prefs.SetInt(keys::NumberWave, numberWave);
    // Written with the level: a run that ends before the claim offers the reward at its next start.
    w.prefs.SetInt(keys::IsWinRewardUnclaimed, 1);
    // The cleared start flag makes this timer report "level_start" for the new level.
    StartTimerWave(false, 0.0f);
    EnableBombs();
    ActivateExoskeleton();
    RemoveAllBackupUnits();
    EnableNewBarrackPlayer();
    // The unlock is started before the reset: both wait 5 seconds, and the building unlocked
    // must be in play when the reset sets the health.
    StartSequence(EnableNewBarrackEnemy());
    InitializationText();
    ChangeCapacityEnemy();
    StartSequence(ResetBaseSequence());
    StartSequence(WinWindowSequence());
    if (isNeedTeleport) TeleportHero();
}

Sequence WaveController::WinWindowSequence() {
    SetShown(notificationWinWindow, true);
    co_await WaitForSeconds(3.0f);
    SetShown(notificationWinWindow, false);
    ShowWinWindow();
}

void WaveController::ShowWinWindow() {
    // The win window comes alone: the exoskeleton's offer, if up, goes and its body walks on.
    if (!_exoskeletonController) _exoskeletonController = scene().FindFirst<ExoskeletonController>();
    if (ExoskeletonController* exoskeleton = _exoskeletonController.Get())
        if (const SceneObject* offer = exoskeleton->exoskeletonWindow.Get(); offer && offer->ActiveInHierarchy())
            exoskeleton->CloseExoskeletonWindow(true);
    EnableUnlockedObjects();
    const std::string offer = fmt::format("Claim x{0} {1} <sprite=0>", multiplier, multiplier * kWinReward);
    for (const Ref<Text>& text : multiplierWinWindow)
        if (Text* t = text.Get()) t->text = offer;
    SetShown(winWindow, true);
    SetShown(cameraUpLayerHp, false);
}

void WaveController::EnableUnlockedObjects() {
    // Entry 0 is what the win of level 1 unlocks.
    const int index = numberWave - 2;
    if (index >= 0 && index < static_cast<int>(unlockedDescriptions.size())) {
        SetShown(unlockedText, true);
        SetShown(icon, true);
        if (unlockedText) unlockedText->text = unlockedDescriptions[static_cast<size_t>(index)];
        // The icon list may be shorter than the descriptions; the icon then keeps the sprite it
        // has.
        if (icon && index < static_cast<int>(unlockedIcon.size())) icon->sprite = unlockedIcon[static_cast<size_t>(index)];
    } else {
        SetShown(backRewardObejct, false);
        SetShown(backNoRewardObejct, true);
    }
}

// Sets one claim flag, clears the other two and asks for the advertisement. The coins come later,
// when CheckADAction finds that the advertisement has earned this claim.
void WaveController::ClaimRewardWinWindow() {
    isClaimInterReward = false;
    isClaimRewardRevie = false;
    isClaimRewardWin = true;
    AdsController::ShowRewardAD(world(), fmt::format("claim_reward_win_x{0}", multiplier), false);
}

// Turning down the offer still leads to the plain 50 coins: the interstitial's claim ends in
// ClaimReward(false).
void WaveController::CloseWinWindow() {
    isClaimInterReward = true;
    isClaimRewardRevie = false;
    isClaimRewardWin = false;
    AdsController::ShowInterstitial(world(), "not_claim_reward_win_window", false);
}

void WaveController::ClaimReward(bool isWatchedAD) {
    // The window is gone: neither of its claims may be granted by a later advertisement.
    isClaimRewardWin = false;
    isClaimInterReward = false;
    SetShown(winWindow, false);
    SetShown(cameraUpLayerHp, true);
    world().prefs.SetInt(keys::IsWinRewardUnclaimed, 0);
    if (_playerController) _playerController->GetCoins(isWatchedAD ? multiplier * kWinReward : kWinReward);
    multiplier = multiplier + 2 > 7 ? 3 : multiplier + 2;
}

// --- lose, revive and restart ------------------------------------------------------------------

void WaveController::KillPlayer() {
    PlayerController* hero = _playerController.Get();
    if (!hero) return;
    // The damage is the hero's: a ride would take it on the exoskeleton, and the level would go
    // on without its headquarters. The fall ends the ride first.
    if (hero->IsEquipExosceleton()) {
        if (!_exoskeletonController) _exoskeletonController = scene().FindFirst<ExoskeletonController>();
        if (ExoskeletonController* exoskeleton = _exoskeletonController.Get()) exoskeleton->DeathExoskeleton();
        else hero->RemoveExoskeleton();
    }
    hero->GetDamage(10000);
}

void WaveController::Lose() {
    if (_soundManager) _soundManager->PlaySound(_soundManager->DeathHeroSound());
    isStartLevel = false;
    // The lose window comes alone: an open backup offer goes (a claim whose advertisement
    // plays on is kept by the offer itself).
    if (IsShown(callForBackupWindow)) CloseBackupWindow();
    ForEachUnit(allPlayerUnits, [](BotController& u) { u.DieInstantly(); });
    for (const Ref<BotController>& unit : allPlayerUnits) RemoveFirst(activeUnits, unit.Get());
    allPlayerUnits.clear();
    activePlayerUnits.clear();
    attackPlayerUnits.clear();
    isTimerStoppedByLose_ = isStartTimer;
    StopSequence(timerHandle);
    isStartTimer = false;
    if (timerText) timerText->object().SetActive(false);
    StopSequence(loseHandle_);
    loseHandle_ = StartSequence(LoseSequence());
}

Sequence WaveController::LoseSequence() {
    co_await WaitForSeconds(2.0f);
    // Time stays frozen behind the window until ReviveReward or Restart sets it back to 1.
    scene().time.timeScale = 0;
    SetShown(loseWindow, true);
}

// Only requests the advertisement; the revive itself happens in ReviveReward once CheckADAction
// sees the claim earned.
void WaveController::Revive() {
    isClaimRewardRevie = true;
    isClaimRewardWin = false;
    isClaimInterReward = false;
    AdsController::ShowRewardAD(world(), "revive", false);
}

void WaveController::ReviveReward() {
    isClaimRewardRevie = false;
    scene().time.timeScale = 1;
    SetShown(loseWindow, false);
    RestorePlayerHeadquarters();
    SpawnReviveUnits();
    AddAttackPlayerUnits();
    if (_playerController) _playerController->Revive();
    // The timer the lose stopped must come back: outside a wave the revived units stand at
    // their rally spots, where nothing ends them, and the barracks that started it are in
    // service already. In a wave the next timer waits for the revived attackers, as after any
    // wave, and starts now when there are none; each of them that takes up its rally spot is
    // out of the wave (UnitOnSpot). Before the level's first timer nothing runs.
    const bool needTimer = isStartWave ? attackPlayerUnits.empty() : isTimerStoppedByLose_;
    isTimerStoppedByLose_ = false;
    if (needTimer) StartTimerWave(false, 0.0f);
}

void WaveController::RestorePlayerHeadquarters() {
    for (CompleteBuildingController* building : scene().FindAll<CompleteBuildingController>(true)) {
        if (!building->isMainBuildings || building->_typeBuildings != TypeBuildings::Player) continue;
        if (!building->IsDestroy() && building->object().ActiveSelf()) continue;
        building->isDestroy = false;
        building->ResetHealth();
        building->object().SetActive(true);
    }
}

void WaveController::Restart() {
    World& w = world();
    isClaimRewardRevie = false;
    scene().time.timeScale = 1;
    AppEvents::LevelFinishEvent(w, numberWave, kLevelName, allAttempts, 1, "Lose");
    allAttempts = SaturatingAdd(allAttempts, 1);
    w.prefs.SetInt(keys::AllAttempts, allAttempts);
    // At the end of this frame, after the store has been written.
    scene().RequestReload();
}

// Turns finished advertisements into rewards according to the claim flag that was set when each
// was requested.
void WaveController::CheckADAction() {
    World& w = world();
    if (AdsController::CheckClaimReward(w, isClaimRewardRevie)) ReviveReward();
    if (AdsController::CheckClaimReward(w, isClaimRewardWin)) ClaimReward(true);
    // The flag is read only now. If the claim above was granted, ClaimReward has already cleared
    // it, so one window cannot pay twice.
    if (AdsController::CheckClaimInterReward(w, isClaimInterReward)) ClaimReward(false);
}

void WaveController::UpdateBackupText() {
    if (_backupUnitsController) _backupUnitsController->UpdateText();
}

// TimerSequence calls this at the end of every countdown, so WindowGone is also sent when no
// window was open.
void WaveController::CloseBackupWindow() {
    SetShown(callForBackupWindow, false);
    if (_backupUnitsController) _backupUnitsController->WindowGone();
}

void WaveController::RemoveAllBackupUnits() {
    if (_backupUnitsController) _backupUnitsController->RemoveAllUnits();
}

void WaveController::SpawnReviveUnits() {
    if (_reviveUnitsController) _reviveUnitsController->SpawnReviveUnits();
}

void WaveController::PauseGame() {
    // isStartTimer is deliberately left set: it tells ContinueGame that a countdown was
    // interrupted.
    StopSequence(timerHandle);
    timeWhenPaused = timer;
    scene().time.timeScale = 0;
}

void WaveController::ContinueGame() {
    // Needs an interrupted countdown and time that is still frozen. This method does not release
    // time; its caller does so afterwards.
    if (!isStartTimer || scene().time.timeScale != 0) return;
    isStartTimer = false;
    StopSequence(timerHandle);
    // A pause at 12.4 seconds resumes at 12.4. During the break, timer still holds the full
    // countdown and timerBreak holds what is left of the wait, so both parts carry on where they
    // stood.
    timerHandle = StartSequence(TimerSequence(timeWhenPaused, true, timerBreak));
}

void WaveController::OnFocus(bool hasFocus) {
    isPaused = !hasFocus;
    // Losing focus only releases the joystick; opening the pause window is left to OnBackground.
    if (!hasFocus) ReleaseJoystick();
}

void WaveController::OnBackground(bool paused) {
    isPaused = paused;
    // While an advertisement is showing, a move to the background does not open the pause window.
    if (isPaused && !AdsController::IsShowAD(world()) && _pauseController) _pauseController->PauseGame();
    ReleaseJoystick();
}

void WaveController::ReleaseJoystick() {
    // Ends the touch as a lifted finger would, so that the hero does not keep running on a touch
    // whose release is not reported.
    if (_touchDynamicJoystick) _touchDynamicJoystick->OnPointerUp();
}

void WaveController::ShowRateUs() {
    if (RateUsController* prompt = scene().FindFirst<RateUsController>()) prompt->ShowWindowRateUs();
}

// The strings are the names by which scene data reaches these members, so they must keep their
// exact spelling even if a member is renamed in the code.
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
    r.Field("bombControllers", &WaveController::bombControllers);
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
    r.Field("_backupUnitsController", &WaveController::_backupUnitsController);
    r.Field("_reviveUnitsController", &WaveController::_reviveUnitsController);
    r.Field("_pauseController", &WaveController::_pauseController);
    r.Field("_touchDynamicJoystick", &WaveController::_touchDynamicJoystick);
    r.Method("ChangeStateTeleport", &WaveController::ChangeStateTeleport);
    r.Method("TeleportHero", &WaveController::TeleportHero);
    r.Method("Revive", &WaveController::Revive);
    r.Method("Restart", &WaveController::Restart);
    r.Method("ClaimRewardWinWindow", &WaveController::ClaimRewardWinWindow);
    r.Method("CloseWinWindow", &WaveController::CloseWinWindow);
    r.Method("Lose", &WaveController::Lose);
    r.Method("Win", &WaveController::Win);
    r.Method("KillPlayer", &WaveController::KillPlayer);
    r.Method("EnableNewBarrackPlayer", &WaveController::EnableNewBarrackPlayer);
    r.Method("PauseGame", &WaveController::PauseGame);
    r.Method("ContinueGame", &WaveController::ContinueGame);
}

// Unit lists are written as sizes that count entries, not distinct units: an attacker in its
// second wave adds two to attackPlayerUnits.
void WaveController::DumpState(nlohmann::json& out) const {
    out["waveController"] = {{"numberWave", numberWave}, {"allAttempts", allAttempts}, {"multiplier", multiplier},
                             {"isStartTimer", isStartTimer}, {"isStartWave", isStartWave},
                             {"isStartLevel", isStartLevel}, {"isNeedTeleport", isNeedTeleport},
                             {"timer", timer}, {"timerBreak", timerBreak},
                             {"allEnemyUnits", allEnemyUnits.size()}, {"allPlayerUnits", allPlayerUnits.size()},
                             {"activeUnits", activeUnits.size()}, {"activePlayerUnits", activePlayerUnits.size()},
                             {"attackPlayerUnits", attackPlayerUnits.size()},
                             {"anotherBuildingsEnemy", anotherBuildingsEnemy.size()},
                             {"isClaimRewardRevie", isClaimRewardRevie}, {"isClaimRewardWin", isClaimRewardWin},
                             {"isClaimInterReward", isClaimInterReward}};
}

}  // namespace outpost
