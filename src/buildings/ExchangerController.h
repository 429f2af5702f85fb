#pragma once

#include <vector>

#include "buildings/CompleteBuildingController.h"

namespace outpost {

class LevelingPlayerBuildController;

// The exchanger turns everything the hero carries into money: a plain exchange at the
// exchange rate, or one multiplied by a factor that goes round 3, 5, 7 and is paid for with a
// rewarded ad. Its tutorial step makes the first multiplied exchange free at x7 and then hands
// the tutorial on to the armoury. The money of an exchange is fixed when the window opens.
class ExchangerController : public CompleteBuildingController {
public:
    // --- set by the scene ---
    int exchangeRate = 1;  // resources per coin
    Ref<SceneObject> exchangerWindow;
    std::vector<Ref<Text>> currentResourcePlayer;
    Ref<Text> changeMoneyText;
    Ref<Text> changeMoneyADText;
    Ref<Text> multiplierText;
    Ref<SceneObject> tutorialFinger;
    Ref<LevelingPlayerBuildController> _levelingPlayerBuildController;

    // --- run-time state ---
    int multiplier = 3;
    int exchangeMoney = 0;
    bool isClaimReward = false;

    int Multiplier() const { return multiplier; }
    int ExchangeMoney() const { return exchangeMoney; }

    void OnStart() override;

    void ActivateTutorial();
    void ChangeExchangerWindow(bool isOpen) { ChangeBuildingWindow(isOpen); }
    void OpenWindow() override;
    void ChangeWindow(bool isOpen) override;
    void UpdateText() override;
    // The plain exchange: all resources for the money shown.
    void ChangeResource();
    // The multiplied exchange, for a rewarded ad; free during the tutorial step.
    void ChangeResourceAD();
    void RewardExchangeAD();

    static void Reflect(Reflection<ExchangerController>& r);
    void DumpState(nlohmann::json& out) const override;

protected:
    SceneObject* WindowObject() const override { return exchangerWindow.Get(); }
    void ClearRewardClaims() override { isClaimReward = false; }
    void GrantConfirmedRewards() override;

private:
    bool IsPlayer() const { return _typeBuildings == TypeBuildings::Player; }
    int CarriedResources() const;
    // Pays `money` for everything the hero carries.
    void Exchange(int money, int shownMoney);
    // Finishes an exchange that paid `paidMultiplier` times the plain money (1 for the plain one).
    void RewardExchange(int paidMultiplier);
    // The plain exchange's money for what the hero carries now.
    void ComputeExchangeMoney();
};

}  // namespace outpost
