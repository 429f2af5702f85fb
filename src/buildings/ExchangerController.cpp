#include "buildings/ExchangerController.h"

#include <cmath>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "buildings/LevelingPlayerBuildController.h"
#include "hero/PlayerController.h"
#include "level/SaveKeys.h"
#include "monetisation/AppEvents.h"
#include "platform/app/World.h"
#include "platform/core/Scene.h"
#include "platform/ui/Text.h"
#include "presentation/OffscreenMarker.h"

namespace outpost {

namespace {

void SetShown(SceneObject* object, bool shown) {
    if (object) object->SetActive(shown);
}

void SetText(Text* text, const std::string& value) {
    if (text) text->text = value;
}

// The multiplier after a multiplied exchange: 3, 5, 7 and round again.
int NextMultiplier(int multiplier) { return multiplier + 2 > 7 ? 3 : multiplier + 2; }

}  // namespace

void ExchangerController::OnStart() {
    if (!IsPlayer()) return;
    // The multiplier is not saved, so each start begins at 3. This has to come before
    // ActivateTutorial, which raises it to 7.
    multiplier = 3;
    // The step survives a restart: it goes on until its free exchange.
    if (world().prefs.GetInt(keys::TutorialFinger) == 1) ActivateTutorial();
}

// Serves both the first start of the step and its resumption in OnStart; writing 1 again on
// resumption changes nothing.
void ExchangerController::ActivateTutorial() {
    multiplier = 7;
    world().prefs.SetInt(keys::TutorialFinger, 1);
    SetShown(tutorialFinger.Get(), true);
    if (PlayerController* hero = _playerController.Get()) {
        hero->IsStartTutorialFinger(true);
        hero->ChangeMark();
    }
}

int ExchangerController::CarriedResources() const {
    return _playerController ? _playerController->CurrentResource() : 0;
}

// --- the window ------------------------------------------------------------------------------

void ExchangerController::ComputeExchangeMoney() {
    const int rate = exchangeRate > 0 ? exchangeRate : 1;
    exchangeMoney = static_cast<int>(std::ceil(static_cast<float>(CarriedResources()) / static_cast<float>(rate)));
}

void ExchangerController::OpenWindow() {
    ComputeExchangeMoney();
    ChangeWindow(true);
}

void ExchangerController::ChangeWindow(bool isOpen) {
    if (!isOpen) {
        // The HUD layer stays as it is and the texts keep what they showed.
        // Through the marker's own switch: once the tutorial is over it stays off.
        if (_offscreenMarker) _offscreenMarker->ActivateMarker();
        SetShown(WindowObject(), false);
        return;
    }
    SetShown(WindowObject(), true);
    UpdateText();
}

void ExchangerController::UpdateText() {
    ComputeExchangeMoney();
    const int resources = CarriedResources();
    for (const auto& text : currentResourcePlayer) SetText(text.Get(), fmt::format("{0}", resources));
    SetText(multiplierText.Get(), fmt::format("x{0}", multiplier));
    if (resources > 0 && resources > exchangeRate) {
        SetText(changeMoneyText.Get(), fmt::format("{0}", exchangeMoney));
        SetText(changeMoneyADText.Get(), fmt::format("{0}", multiplier * exchangeMoney));
    } else if (resources > 0) {
        SetText(changeMoneyText.Get(), "1");
        SetText(changeMoneyADText.Get(), fmt::format("{0}", multiplier));
    } else {
        SetText(changeMoneyText.Get(), "0");
        SetText(changeMoneyADText.Get(), "0");
    }
}

// --- the exchanges ---------------------------------------------------------------------------

void ExchangerController::ChangeResource() {
    if (CarriedResources() == 0) return;
    // What is carried now is what is paid for: pieces still flying to the hero when the window
    // opened have landed on the stack since.
    ComputeExchangeMoney();
    Exchange(CarriedResources() > exchangeRate ? exchangeMoney : 1, exchangeMoney);
    // A plain exchange multiplies nothing, in the tutorial's step too: the step is over, and the
    // factor it forced for its free exchange goes with it.
    RewardExchange(1);
}

void ExchangerController::ChangeResourceAD() {
    if (CarriedResources() == 0) return;
    // During the tutorial step the reward is granted directly, with no claim set and no ad
    // requested.
    if (world().prefs.GetInt(keys::TutorialFinger) == 1) {
        RewardExchangeAD();
        return;
    }
    // Only files the claim; the exchange itself happens in GrantConfirmedRewards once the ad is
    // confirmed. The placement carries the current factor, for example exchange_resource_x5.
    RequestReward(isClaimReward, fmt::format("exchange_resource_x{0}", multiplier));
}

void ExchangerController::GrantConfirmedRewards() { PollReward(isClaimReward, [this] { RewardExchangeAD(); }); }

void ExchangerController::RewardExchangeAD() {
    isClaimReward = false;
    ComputeExchangeMoney();
    Exchange(CarriedResources() > exchangeRate ? multiplier * exchangeMoney : multiplier, multiplier * exchangeMoney);
    RewardExchange(multiplier);
    multiplier = NextMultiplier(multiplier);
}

// Only money reaches the wallet; shownMoney is merely handed on to ChangeResource. Without a hero
// nothing is paid.
void ExchangerController::Exchange(int money, int shownMoney) {
    PlayerController* hero = _playerController.Get();
    if (!hero) return;
    hero->CurrentMoney(hero->CurrentMoney() + money);
    hero->ChangeResource(shownMoney);
}

void ExchangerController::RewardExchange(int paidMultiplier) {
    if (_playerController) _playerController->ChangeMark();
    ChangeExchangerWindow(false);
    Prefs& prefs = world().prefs;
    if (prefs.GetInt(keys::TutorialFinger) != 1) return;
    SetShown(tutorialFinger.Get(), false);
    if (PlayerController* hero = _playerController.Get()) {
        hero->IsStartTutorialFinger(false);
        hero->ChangeMark();
    }
    prefs.SetInt(keys::TutorialFinger, 2);
    if (_levelingPlayerBuildController) _levelingPlayerBuildController->ActivateTutorial();
    AppEvents::Tutorial(world(), fmt::format("exchange_resource_x{0}", paidMultiplier));
    // The step's x7 was for its free exchange; a plain exchange that ended the step leaves the
    // cycle where a multiplied one would have (after 7 comes 3).
    if (paidMultiplier == 1) multiplier = NextMultiplier(7);
}

// The base registration supplies the shared building fields and window methods, so only the
// exchanger's own are added. multiplier and exchangeMoney stay out, being set at start and on
// opening.
void ExchangerController::Reflect(Reflection<ExchangerController>& r) {
    r.Base<CompleteBuildingController>();
    r.Field("exchangeRate", &ExchangerController::exchangeRate);
    r.Field("exchangerWindow", &ExchangerController::exchangerWindow);
    r.Field("currentResourcePlayer", &ExchangerController::currentResourcePlayer);
    r.Field("changeMoneyText", &ExchangerController::changeMoneyText);
    r.Field("changeMoneyADText", &ExchangerController::changeMoneyADText);
    r.Field("multiplierText", &ExchangerController::multiplierText);
    r.Field("tutorialFinger", &ExchangerController::tutorialFinger);
    r.Field("_levelingPlayerBuildController", &ExchangerController::_levelingPlayerBuildController);
    r.Method("ChangeExchangerWindow", &ExchangerController::ChangeExchangerWindow);
    r.Method("ChangeResource", &ExchangerController::ChangeResource);
    r.Method("ChangeResourceAD", &ExchangerController::ChangeResourceAD);
    r.Method("ActivateTutorial", &ExchangerController::ActivateTutorial);
}

// Shows both claims side by side, which tells whether an exchange is waiting for its ad or the
// window for its close.
void ExchangerController::DumpState(nlohmann::json& out) const {
    CompleteBuildingController::DumpState(out);
    out["exchanger"] = {{"multiplier", multiplier}, {"exchangeMoney", exchangeMoney}, {"isClaimReward", isClaimReward},
                        {"isClaimInterReward", isClaimInterReward}};
}

}  // namespace outpost
