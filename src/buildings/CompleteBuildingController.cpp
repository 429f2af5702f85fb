/*
 * Carries what finished buildings of both sides share: health, their fall, the upgrade window and
 * payment by money or rewarded ad. GetDamage lowers healthPoints, and at zero DestroyBuildings
 * hides the object and, for a headquarters, reports to the wave controller. ChangeBuildingWindow
 * closes a window in two steps: it raises isClaimInterReward and shows an interstitial, and
 * CheckADAction hides the window once that claim is confirmed. Derived classes supply the window,
 * the reward claims and their granting; claims are cleared whenever the window closes or the
 * building is disabled, so they cannot outlive it.
 */
#include "buildings/CompleteBuildingController.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "construction/BuildController.h"
#include "hero/CameraController.h"
#include "hero/MovementPlayer.h"
#include "hero/PlayerController.h"
#include "level/SaveKeys.h"
#include "level/WaveController.h"
#include "monetisation/AdsController.h"
#include "platform/app/World.h"
#include "platform/core/Scene.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "presentation/OffscreenMarker.h"

namespace outpost {

namespace {

// Null is accepted, since many of the scene's references are optional.
void SetShown(SceneObject* object, bool shown) {
    if (object) object->SetActive(shown);
}

}  // namespace

// --- health ---------------------------------------------------------------------------------

void CompleteBuildingController::InitializationBuild() {
    // Order matters below: a player's saved maximum has to be in health before
    // InitializationHealth copies it into healthPoints. Clearing isDestroy lets a building that
    // stands again be destroyed again.
    for (const auto& o : additiveObjects) SetShown(o.Get(), true);
    if (_typeBuildings == TypeBuildings::Player) InitializationSaves();
    InitializationHealth();
    isDestroy = false;
}

// The key is made from the object's name, so two buildings with the same name would share one
// value. Only the maximum is saved, not the damage taken; the first run stores the scene's value.
void CompleteBuildingController::InitializationSaves() {
    Prefs& prefs = world().prefs;
    const std::string key = keys::BuildingHealth(object().name);
    if (!prefs.HasKey(key))
        UpdateSaves();
    else
        health = prefs.GetInt(key);
}

void CompleteBuildingController::UpdateSaves() { world().prefs.SetInt(keys::BuildingHealth(object().name), health); }

// Always refills the building, so each caller that changes the maximum also heals it fully. The
// bar gets its new range before ChangeHealthBar sets its value.
void CompleteBuildingController::InitializationHealth() {
    healthPoints = health;
    if (healthBar) healthBar->MaxValue(static_cast<float>(health));
    ChangeHealthBar();
}

void CompleteBuildingController::ChangeHealthBar() {
    if (healthBar) healthBar->Value(static_cast<float>(healthPoints));
    if (healthText) healthText->text = fmt::format("{0}", healthPoints);
}

void CompleteBuildingController::ResetHealth() {
    healthPoints = health;
    ChangeHealthBar();
}

// The points may drop below zero for a moment: 30 points and a hit of 50 give -20, which
// DestroyBuildings sets to 0 and shows again. The isDestroy check keeps further hits from
// repeating the explosion, the coins and the end of the level.
void CompleteBuildingController::GetDamage(int damage) {
    healthPoints -= damage;
    ChangeHealthBar();
    // Every hit of a headquarters calls its side home, also after it has fallen.
    if (isMainBuildings && _waveController) _waveController->DefendMainBuild(_typeBuildings);
    if (healthPoints <= 0 && !isDestroy) DestroyBuildings();
}

void CompleteBuildingController::IncreaseHealth(int healthUp) {
    // A building at 40 of 100 that gains 50 ends at 150 of 150, because the points are refilled
    // too. The new maximum is saved for the player's side alone.
    health += healthUp;
    InitializationHealth();
    if (_typeBuildings == TypeBuildings::Player) UpdateSaves();
}

// Replaces the maximum instead of adding to it, and saves nothing.
void CompleteBuildingController::ChangeHealthBuildingsBot(int value) {
    health = value;
    InitializationHealth();
}

void CompleteBuildingController::DestroyBuildings() {
    // Set before any other object is called, so damage arriving during these calls cannot start a
    // second destruction.
    isDestroy = true;
    healthPoints = 0;
    ChangeHealthBar();
    if (explosion) scene().Instantiate(explosion, transform().Position(), Quat(1, 0, 0, 0));
    object().SetActive(false);
    if (_typeBuildings == TypeBuildings::Enemy && !isMainBuildings && _playerController)
        _playerController->GetCoins(10);
    // A fallen player building gives its construction site back, so that it can be built anew.
    if (_typeBuildings == TypeBuildings::Player && buildController) buildController->ResetSite();
    // From here on only a headquarters matters. The player's one lost ends in KillPlayer; the
    // enemy's one lost is a win only while the health saved for the player is at least 1.
    if (!isMainBuildings || !_waveController) return;
    if (_typeBuildings == TypeBuildings::Player)
        _waveController->KillPlayer();
    else if (world().prefs.GetInt(keys::Health) >= 1)
        _waveController->Win();
}

// --- tutorial window and button face ---------------------------------------------------------

void CompleteBuildingController::ChangeButtonVisual(SceneObject* textAD, SceneObject* textCoin, Image* button,
                                                    const Sprite& sprite, bool isActivateTextCoin,
                                                    bool isActivateTextAD) {
    if (button) button->sprite = sprite;
    SetShown(textCoin, isActivateTextCoin);
    SetShown(textAD, isActivateTextAD);
}

void CompleteBuildingController::CloseTutorialWindow() {
    // ChangeBuildingWindow asks only whether this key exists, so the 1 written here and the 0
    // written there both let the upgrade window open.
    world().prefs.SetInt(keys::FirstOpen(object().name), 1);
    if (_movementPlayer) _movementPlayer->IsCanMove(true);
    SetShown(tutorialWindow.Get(), false);
}

bool CompleteBuildingController::CanPay(int cost) const {
    // Without a player controller nothing can be paid, so callers that get true may use
    // _playerController without a check.
    return _playerController && _playerController->CurrentMoney() >= cost;
}

void CompleteBuildingController::UpdateButtonFace(int cost, Text* costLabel, SceneObject* textAD,
                                                  SceneObject* textCoin, Image* button) {
    // Too little money turns the button to its ad face and leaves the price text as it was, hidden
    // with the coin part.
    if (!CanPay(cost)) {
        ChangeButtonVisual(textAD, textCoin, button, rewardButtonSprite, false, true);
        return;
    }
    if (costLabel) costLabel->text = fmt::format("{0}", cost);
    ChangeButtonVisual(textAD, textCoin, button, regularButtonSprite, true, false);
}

// --- the upgrade window -----------------------------------------------------------------------

void CompleteBuildingController::ChangeBuildingWindow(bool isOpen) {
    // Opening and closing are not mirror images: opening acts at once, closing waits for the
    // interstitial's claim. The very first call for a building only creates the gate key and
    // returns, whatever isOpen says.
    Prefs& prefs = world().prefs;
    const std::string gate = keys::FirstOpen(object().name);
    // The zone event that comes with construction itself, under the tutorial window.
    if (!prefs.HasKey(gate)) {
        prefs.SetInt(gate, 0);
        return;
    }
    SceneObject* window = WindowObject();
    const bool shown = window && window->ActiveSelf();
    if (isOpen) {
        if (!shown) OpenWindow();
        return;
    }
    if (!shown) return;
    // Reward claims go before the interstitial is shown, so that only the wish to close is left
    // pending.
    ClearRewardClaims();
    isClaimInterReward = true;
    AdsController::ShowInterstitial(world(), "close_buildings_window", false);
}

void CompleteBuildingController::OnDisable() {
    // The building can vanish with its window open, for example when destroyed. The window is then
    // closed without an ad, and the view is reset directly, not through SettingsSequence, which
    // would first wait for the end of the frame.
    SceneObject* window = WindowObject();
    if (!object().IsDestroyed() && window && window->ActiveSelf()) {
        ChangeWindow(false);
        if (_cameraController) _cameraController->ResetCamera();
        if (_movementPlayer) _movementPlayer->StopRotation();
    }
    // A claim left set would be granted by the first rewarded ad seen once it stands again.
    isClaimInterReward = false;
    ClearRewardClaims();
}

void CompleteBuildingController::CloseWindow() {
    // This way of closing shows no interstitial, so a close still pending from
    // ChangeBuildingWindow is dropped as well.
    isClaimInterReward = false;
    // A claim left set here would be granted by the next rewarded ad of any other window.
    ClearRewardClaims();
    ChangeWindow(false);
}

void CompleteBuildingController::ChangeWindow(bool isOpen) {
    if (!isOpen) {
        // Through the marker's own switch: once the tutorial is over it stays off.
        if (_offscreenMarker) _offscreenMarker->ActivateMarker();
        SetShown(cameraUpLayer.Get(), true);
    }
    SetShown(WindowObject(), isOpen);
    // Runs on opening and closing alike, so the window never appears with texts from before the
    // last purchase.
    UpdateText();
}

void CompleteBuildingController::CheckADAction() {
    // Rewards are granted first, while the window is still open; the interstitial's claim is then
    // used up and closes it.
    GrantConfirmedRewards();
    if (AdsController::CheckClaimInterReward(world(), isClaimInterReward)) {
        isClaimInterReward = false;
        ChangeWindow(false);
    }
}

bool CompleteBuildingController::IsRewardConfirmed(bool claim) { return AdsController::CheckClaimReward(world(), claim); }

bool CompleteBuildingController::PayWithMoney(int& cost, int intervalCost) {
    // The cost is changed in the caller's variable. With 120 money, a cost of 100 and an interval
    // of 25, 20 money is left and the cost becomes 125; a second call fails and changes nothing.
    // Saving the new cost is the caller's task.
    if (!CanPay(cost)) return false;
    _playerController->CurrentMoney(_playerController->CurrentMoney() - cost);
    cost += intervalCost;
    return true;
}

void CompleteBuildingController::RequestReward(bool& claim, const std::string& placement) {
    // Clearing must come before the claim is set, because the claim passed in may be one of the
    // flags it clears. Afterwards this is the one claim pending, and a waiting close is cancelled
    // too.
    ClearRewardClaims();
    claim = true;
    isClaimInterReward = false;
    AdsController::ShowRewardAD(world(), placement, false);
}

// --- window settings: fighting mode, zoom and turn-around while the hero stands -------------

void CompleteBuildingController::ChangeSettingsLevelingWindow(bool isWindowOpen) {
    // The earlier sequence is stopped so that the last request wins: an opening followed by a
    // closing in the same frame leaves only the closing to act.
    StopSequence(settingsHandle);
    settingsHandle = StartSequence(SettingsSequence(isWindowOpen));
}

Sequence CompleteBuildingController::SettingsSequence(bool isWindowOpen) {
    co_await EndOfFrame();
    const Vec2 move = _movementPlayer ? _movementPlayer->MoveVector() : Vec2(0, 0);
    if (!isWindowOpen) {
        // However the window closes, walking or standing, the view and the hero's turning go
        // back: a window left behind on the run would keep the camera at its distance.
        if (_cameraController) _cameraController->ResetCamera();
        if (_movementPlayer) _movementPlayer->StopRotation();
    } else if (move.x == 0 && move.y == 0) {
        // The hero stands still at the window, so the fighting mode, the zoom and the turn-around
        // all start together; the closing branch above undoes the last two.
        if (_playerController) _playerController->EnableWeapons();
        if (_cameraController) _cameraController->StartApproximation();
        if (_movementPlayer) _movementPlayer->StartRotation();
    } else if (move.x != 0 && move.y != 0 && isWindowOpen) {
        // Walking diagonally into the window: look again at the end of the next frame.
        ChangeSettingsLevelingWindow(true);
    }
}

void CompleteBuildingController::Reflect(Reflection<CompleteBuildingController>& r) {
    // health is registered as a setting, while healthPoints and isDestroy are run-time state and
    // are not. Derived classes take this list over through Base.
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
    r.Method("OpenWindow", &CompleteBuildingController::OpenWindow);
    r.Method("CloseWindow", &CompleteBuildingController::CloseWindow);
}

void CompleteBuildingController::DumpState(nlohmann::json& out) const {
    // Written under its own key, so derived classes can add their entries to the same object.
    out["building"] = {{"side", EnumName(_typeBuildings)}, {"healthPoints", healthPoints}, {"health", health},
                       {"isDestroy", isDestroy}, {"isMainBuildings", isMainBuildings}};
}

}  // namespace outpost
