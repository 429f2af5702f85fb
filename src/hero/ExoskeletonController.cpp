#include "hero/ExoskeletonController.h"

#include <nlohmann/json.hpp>

#include "hero/ExoskeletonLogic.h"
#include "hero/PlayerController.h"
#include "level/WaveController.h"
#include "level/SaveKeys.h"
#include "monetisation/AdsController.h"
#include "platform/app/World.h"
#include "platform/core/Scene.h"
#include "platform/ui/Slider.h"
#include "presentation/OffscreenMarker.h"

namespace outpost {

namespace {

void Show(const Ref<SceneObject>& o, bool shown) {
    if (SceneObject* object = o.Get()) object->SetActive(shown);
}

// Puts `child` under `parent` at `localPosition` with no turn of its own.
void Seat(SceneObject& child, SceneObject& parent, const Vec3& localPosition) {
    // The pose is written after the change of parent because local values count from the new
    // parent.
    child.transform.SetParent(&parent.transform, false);
    child.transform.localPosition = localPosition;
    child.transform.localRotation = Quat(1, 0, 0, 0);
}

}  // namespace

void ExoskeletonController::ActivateExoskeleton() {
    ExoskeletonLogic* body = _exoskeletonLogic.Get();
    if (!body) return;
    // The body is shown only once the saved wave number is 2 or higher.
    body->object().SetActive(world().prefs.GetInt(keys::NumberWave) > 1);
}

void ExoskeletonController::ShowLayers(bool shown) {
    for (const Ref<SceneObject>& layer : cameraUpLayer) Show(layer, shown);
}

void ExoskeletonController::OpenExoskeletonWidnow() {
    // One window at a time: with the backup offer, the skins shop, the win or the lose window
    // up, the body goes on its way and offers the ride the next time it meets the hero.
    if (const PlayerController* hero = _playerController.Get())
        if (WaveController* wave = hero->_waveController.Get()) {
            const SceneObject* backup = wave->callForBackupWindow.Get();
            if ((backup && backup->ActiveInHierarchy()) || wave->OtherWindowUp()) return;
        }
    ShowLayers(false);
    Show(exoskeletonWindow, true);
    if (ExoskeletonLogic* body = _exoskeletonLogic.Get()) body->StopMovement();
}

void ExoskeletonController::CloseExoskeletonWindow(bool isNeedContinueMove) {
    // A request made from the window and never granted (the advertisement was not ready, or
    // was closed early) must not be granted later by another window's advertisement.
    isClaimRewardMerge = false;
    ShowLayers(true);
    Show(exoskeletonWindow, false);
    if (isNeedContinueMove)
        if (ExoskeletonLogic* body = _exoskeletonLogic.Get()) body->StartMovement();
    if (OffscreenMarker* marker = _offscreenMarker.Get()) marker->ActivateMarker();
}

void ExoskeletonController::MergePlayer() {
    // The two claim flags are kept exclusive, so one watched advertisement cannot grant both
    // rewards.
    isClaimRewardMerge = true;
    isClaimRewardDuration = false;
    AdsController::ShowRewardAD(world(), "get_exoskeleton", false);
}

void ExoskeletonController::IncreaseDuration() {
    isClaimRewardMerge = false;
    isClaimRewardDuration = true;
    // The ride holds while the advertisement plays; its reward restarts it, anything else lets
    // it run on from where it stood (the poll below).
    StopAllSequences();
    AdsController::ShowRewardAD(world(), "exosceleton_upgrade", false);
}

void ExoskeletonController::CheckADAction() {
    World& w = world();
    if (AdsController::CheckClaimReward(w, isClaimRewardMerge)) Merge();
    if (AdsController::CheckClaimReward(w, isClaimRewardDuration)) {
        isClaimRewardDuration = false;
        multiplierTimer = 2;
        StopAllSequences();
        StartSequence(RideTimer());
    }
    // The longer ride's advertisement is over (closed early, or never shown) without a reward:
    // the claim goes with it, or a later advertisement of another window would restart the
    // ride, and the ride runs on from where it stood instead of standing still for ever.
    if (isClaimRewardDuration && !AdsController::IsRewardUnderWay(w)) {
        isClaimRewardDuration = false;
        if (IsRiding()) StartSequence(RideTimer(true));
    }
}

void ExoskeletonController::Merge() {
    isClaimRewardMerge = false;
    // False, because the body is about to be joined to the hero and must not start moving by
    // itself.
    CloseExoskeletonWindow(false);
    StartSequence(RideTimer());
    PlayerController* hero = _playerController.Get();
    ExoskeletonLogic* body = _exoskeletonLogic.Get();
    if (hero && body) Seat(body->object(), hero->object(), Vec3(0));
    // The body hangs on the hero while the hero's mesh hangs on the hips, so the mesh follows the
    // hips' movement. TakeOutPlayer puts it back.
    if (SceneObject* mesh = meshPlayer.Get(); mesh && hipsExoskeleton)
        Seat(*mesh, *hipsExoskeleton.Get(), Vec3(0, kSeatHeight, 0));
    if (hero) hero->MergeExosceleton(exosceletonHP);
    if (body) body->Merge();
}

Sequence ExoskeletonController::RideTimer(bool resume) {
    Show(exoskeletonSystem, true);
    if (!resume) {
        timer = duration * static_cast<float>(multiplierTimer);
        if (Slider* bar = timerSlider.Get()) {
            bar->MaxValue(timer);
            bar->Value(timer);
        }
    }
    while (timer > 0) {
        timer -= scene().time.deltaTime;
        if (Slider* bar = timerSlider.Get()) bar->Value(timer);
        co_await NextFrame();
    }
    multiplierTimer = 1;
    Show(exoskeletonSystem, false);
    TakeOutPlayer();
    if (ExoskeletonLogic* body = _exoskeletonLogic.Get()) body->Respawn();
}

void ExoskeletonController::TakeOutPlayer() {
    // The ride is over: nothing asked for during it may be granted afterwards.
    isClaimRewardMerge = false;
    isClaimRewardDuration = false;
    PlayerController* hero = _playerController.Get();
    // The claims above are dropped even without a hero; only the reseating needs one.
    if (!hero) return;
    if (SceneObject* mesh = meshPlayer.Get()) Seat(*mesh, hero->object(), Vec3(0, kStepOutHeight, 0));
    hero->RemoveExoskeleton();
}

void ExoskeletonController::DeathExoskeleton() {
    Show(exoskeletonSystem, false);
    multiplierTimer = 1;
    // RideTimer has to stop here, or it would run on, take the hero out a second time and call
    // Respawn on a body that has just died.
    StopAllSequences();
    TakeOutPlayer();
    if (ExoskeletonLogic* body = _exoskeletonLogic.Get()) body->Death();
}

// The hero holds the riding state, so there is no second flag here to keep in step; no hero means
// no ride.
bool ExoskeletonController::IsRiding() const {
    const PlayerController* hero = _playerController.Get();
    return hero && hero->IsEquipExosceleton();
}

void ExoskeletonController::Reflect(Reflection<ExoskeletonController>& r) {
    r.Field("exosceletonHP", &ExoskeletonController::exosceletonHP);
    r.Field("duration", &ExoskeletonController::duration);
    r.Field("_exoskeletonLogic", &ExoskeletonController::_exoskeletonLogic);
    r.Field("_playerController", &ExoskeletonController::_playerController);
    r.Field("meshPlayer", &ExoskeletonController::meshPlayer);
    r.Field("hipsExoskeleton", &ExoskeletonController::hipsExoskeleton);
    r.Field("_offscreenMarker", &ExoskeletonController::_offscreenMarker);
    r.Field("cameraUpLayer", &ExoskeletonController::cameraUpLayer);
    r.Field("exoskeletonWindow", &ExoskeletonController::exoskeletonWindow);
    r.Field("exoskeletonSystem", &ExoskeletonController::exoskeletonSystem);
    r.Field("timerSlider", &ExoskeletonController::timerSlider);
    r.Method("ActivateExoskeleton", &ExoskeletonController::ActivateExoskeleton);
    r.Method("OpenExoskeletonWidnow", &ExoskeletonController::OpenExoskeletonWidnow);
    // Takes a bool, unlike the other methods listed here, so a caller by name has to supply one.
    r.Method("CloseExoskeletonWindow", &ExoskeletonController::CloseExoskeletonWindow);
    r.Method("MergePlayer", &ExoskeletonController::MergePlayer);
    r.Method("IncreaseDuration", &ExoskeletonController::IncreaseDuration);
}

void ExoskeletonController::DumpState(nlohmann::json& out) const {
    out["exoskeleton"] = {{"timer", timer},
                          {"multiplierTimer", multiplierTimer},
                          {"isClaimRewardMerge", isClaimRewardMerge},
                          {"isClaimRewardDuration", isClaimRewardDuration},
                          {"riding", IsRiding()}};
}

}  // namespace outpost
