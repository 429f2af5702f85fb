#include <gtest/gtest.h>

#include <limits>

#include <functional>
#include <string>
#include <vector>

#include "EconomyScene.h"

namespace outpost::testing {
namespace {

using ExchangerTest = EconomyTest;

struct ExchangeCase {
    int carried;
    std::string plainText, multipliedText;
    int plainPays, multipliedPays;  // at x3
};

TEST_F(ExchangerTest, TheWindowShowsAndPaysTheMoneyFixedWhenItOpened) {
    const std::vector<ExchangeCase> cases = {
        {25, "3", "9", 3, 9},  // rate 10: a started ten counts whole
        {10, "1", "3", 1, 3},  // at most the rate: one coin, or the multiplier
        {4, "1", "3", 1, 3},
        {0, "0", "0", 0, 0},   // nothing carried: nothing to exchange, no ad asked for
    };
    for (const bool multiplied : {false, true}) {
        for (const ExchangeCase& c : cases) {
            SCOPED_TRACE(std::to_string(c.carried) + (multiplied ? " multiplied" : " plain"));
            Load();
            hero->CurrentMoney(100);
            Carry(c.carried);
            OpenExchanger();
            EXPECT_EQ(TextOf("ExchangerWindow/Carried"), std::to_string(c.carried));
            EXPECT_EQ(TextOf("ExchangerWindow/CarriedAD"), std::to_string(c.carried));
            EXPECT_EQ(TextOf("ExchangerWindow/Multiplier"), "x3");
            EXPECT_EQ(TextOf("ExchangerWindow/Money"), c.plainText);
            EXPECT_EQ(TextOf("ExchangerWindow/MoneyAD"), c.multipliedText);
            if (multiplied) {
                exchanger->ChangeResourceAD();
                w->WatchAd();
            } else {
                exchanger->ChangeResource();
            }
            Frames(2);
            EXPECT_EQ(hero->CurrentMoney(), 100 + (multiplied ? c.multipliedPays : c.plainPays));
            EXPECT_EQ(hero->CurrentResource(), 0);
            EXPECT_EQ(prefs().GetInt("Money"), hero->CurrentMoney());
            EXPECT_EQ(prefs().GetInt("Resources"), 0);
            // After an exchange the window closes by itself; with nothing to exchange it stays.
            EXPECT_EQ(w->Shown("ExchangerWindow"), c.carried == 0);
            EXPECT_EQ(RewardedPlacements(),
                      multiplied && c.carried > 0 ? std::vector<std::string>{"exchange_resource_x3"}
                                                  : std::vector<std::string>{});
        }
    }
}

TEST_F(ExchangerTest, MoneyAtTheMostThereCanBeStaysThereAfterAnExchange) {
    hero->CurrentMoney(std::numeric_limits<int32_t>::max() - 1);
    Carry(25);
    OpenExchanger();
    exchanger->ChangeResource();
    Frames(2);
    EXPECT_EQ(hero->CurrentMoney(), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(prefs().GetInt("Money"), std::numeric_limits<int32_t>::max());
    EXPECT_EQ(TextOf("HUD/Money"), std::to_string(std::numeric_limits<int32_t>::max()));
}

TEST_F(ExchangerTest, MultipliedExchangesGoRoundThreeFiveSeven) {
    std::vector<int> paid;
    for (int i = 0; i < 4; ++i) {
        Carry(10);
        const int before = hero->CurrentMoney();
        OpenExchanger();
        exchanger->ChangeResourceAD();
        w->WatchAd();
        Frames(2);
        EXPECT_FALSE(w->Shown("ExchangerWindow"));
        paid.push_back(hero->CurrentMoney() - before);
    }
    EXPECT_EQ(paid, (std::vector<int>{3, 5, 7, 3}));
    EXPECT_EQ(RewardedPlacements(), (std::vector<std::string>{"exchange_resource_x3", "exchange_resource_x5",
                                                              "exchange_resource_x7", "exchange_resource_x3"}));
    // A plain exchange leaves the multiplier where it is.
    Carry(10);
    OpenExchanger();
    exchanger->ChangeResource();
    EXPECT_EQ(exchanger->Multiplier(), 5);
}

TEST_F(ExchangerTest, AnAdNotWatchedLeavesResourcesAndMoneyAsTheyWere) {
    hero->CurrentMoney(7);
    Carry(25);
    OpenExchanger();
    exchanger->ChangeResourceAD();
    const std::string unit = AdsController::adUnitReward(*w->world);
    w->sdk->Hidden(unit);  // closed before the reward
    Frames(2);
    EXPECT_EQ(hero->CurrentMoney(), 7);
    EXPECT_EQ(hero->CurrentResource(), 25);
    EXPECT_TRUE(w->Shown("ExchangerWindow"));
    EXPECT_EQ(exchanger->Multiplier(), 3);
}

TEST_F(ExchangerTest, TheTutorialStepIsAFreeExchangeAtSevenThatHandsOnToTheArmoury) {
    stored = {{"TutorialFinger", 1}};
    Load();
    // The step survives a restart: start-up takes it up again.
    EXPECT_EQ(exchanger->Multiplier(), 7);
    EXPECT_TRUE(w->Shown("ExchangerFinger"));
    EXPECT_TRUE(hero->IsStartTutorialFinger());
    Carry(25);
    OpenExchanger();
    EXPECT_EQ(TextOf("ExchangerWindow/MoneyAD"), "21");
    exchanger->ChangeResourceAD();
    EXPECT_EQ(hero->CurrentMoney(), 21);
    EXPECT_EQ(hero->CurrentResource(), 0);
    EXPECT_TRUE(RewardedPlacements().empty());  // no ad was asked for
    EXPECT_EQ(StepEvents(), std::vector<std::string>{"tutorial exchange_resource_x7"});
    EXPECT_EQ(prefs().GetInt("TutorialFinger"), 2);
    EXPECT_FALSE(w->Shown("ExchangerFinger"));
    // The armoury's step is on, and with it the hero's tutorial guidance.
    EXPECT_EQ(prefs().GetInt("TutorialFingerLeveling"), 1);
    EXPECT_TRUE(w->Shown("ArmouryFinger"));
    EXPECT_TRUE(hero->IsStartTutorialFinger());
    EXPECT_EQ(exchanger->Multiplier(), 3);
    Frames(1);
    EXPECT_FALSE(w->Shown("ExchangerWindow"));

    // The next multiplied exchange is an ordinary one again.
    Carry(10);
    OpenExchanger();
    exchanger->ChangeResourceAD();
    EXPECT_EQ(RewardedPlacements(), std::vector<std::string>{"exchange_resource_x3"});
    EXPECT_EQ(prefs().GetInt("TutorialFinger"), 2);
}

TEST_F(ExchangerTest, AFreshExchangerStartsAtThreeWithoutItsStep) {
    EXPECT_EQ(exchanger->Multiplier(), 3);
    EXPECT_FALSE(w->Shown("ExchangerFinger"));
    EXPECT_FALSE(hero->IsStartTutorialFinger());
    EXPECT_FALSE(prefs().HasKey("TutorialFinger"));
}

// A window's claims end with the window, whichever way it goes; a claim left behind would be
// granted by a rewarded ad watched for something else.
TEST_F(ExchangerTest, EveryWayTheWindowGoesTakesItsClaimAlong) {
    const std::vector<std::pair<const char*, std::function<void()>>> closings = {
        {"close button", [&] { exchanger->CloseWindow(); }},
        {"leaving the zone", [&] { exchanger->ChangeExchangerWindow(false); }},
        {"the building falls and is built again",
         [&] {
             exchanger->GetDamage(1000);
             Frames(1);
             w->Find("Exchanger")->SetActive(true);
         }},
    };
    for (const auto& [how, close] : closings) {
        SCOPED_TRACE(how);
        Load();
        Carry(25);
        OpenExchanger();
        w->sdk->ready = false;  // no ad to show: the claim stays set
        exchanger->ChangeResourceAD();
        ASSERT_TRUE(exchanger->isClaimReward);
        close();
        Frames(1);
        EXPECT_FALSE(w->Shown("ExchangerWindow"));
        w->sdk->ready = true;
        ClaimWindowProbe* other = w->Get<ClaimWindowProbe>("Other");
        other->RequestReward();
        w->WatchAd();
        Frames(2);
        EXPECT_EQ(other->grants, 1);
        EXPECT_EQ(hero->CurrentMoney(), 0);
        EXPECT_EQ(hero->CurrentResource(), 25);
        EXPECT_FALSE(exchanger->isClaimReward);
    }
}

// The step's guidance reads the saved count of carried pieces: pieces the hero is handed (the
// mine's stock, a tree's chips) are saved before the guidance looks, so it leads to the
// exchanger at once rather than back to the trees.
TEST_F(ExchangerTest, PiecesTakenDuringTheStepSendTheGuidanceToTheExchanger) {
    stored = {{"TutorialFinger", 1}};
    Load();
    auto* marker = w->Get<OffscreenMarker>("Marker");
    hero->_offscreenMarker = marker;
    hero->tutorialBuildExchange = w->Find("Exchanger");
    hero->ChangeMark();
    EXPECT_TRUE(marker->TrackedObjects().empty());  // nothing carried: the finder, and no deposits
    hero->GetResource(5);
    ASSERT_FALSE(marker->TrackedObjects().empty());
    EXPECT_EQ(marker->TrackedObjects().back().Get(), w->Find("Exchanger"));
    EXPECT_EQ(marker->icon, marker->iconInteractionBuildingExchange);
}

}  // namespace
}  // namespace outpost::testing
