#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "StoredLevel.h"
#include "buildings/CompleteBuildingController.h"
#include "buildings/ExchangerController.h"
#include "hero/CameraController.h"
#include "hero/ExoskeletonController.h"
#include "level/BackupUnitsController.h"
#include "platform/render/CameraRig.h"
#include "presentation/OffscreenMarker.h"
#include "units/BotController.h"

namespace outpost::testing {
namespace {

// A level that goes on whatever the player does: the wave cycle after a defence and after a
// revive, the level's end, and the windows that must give what they promise.
class FlowScenario : public StoredLevel {
protected:
    CompleteBuildingController* Headquarters() { return Get<CompleteBuildingController>("Base/Headquarters"); }
    // The player's headquarters falls; the hero falls with it and the lose window comes.
    void LoseHeadquarters() {
        Headquarters()->GetDamage(1000000);
        Seconds(2.1f);
        ASSERT_TRUE(Shown("LoseWindow"));
    }
    void ReviveForAnAdvertisement() {
        NextAdOutcome("reward");
        Click("LoseWindow/Panel/Revive");
        ASSERT_TRUE(RunUntil([&] { return !Shown("LoseWindow"); }, 10));
        ASSERT_FALSE(hero->isDie);
    }
    // The longest stretch, in seconds of the next `seconds`, in which no wave timer ran.
    float LongestWithoutTimer(float seconds) {
        float longest = 0, without = 0;
        for (int i = 0; i < static_cast<int>(seconds / kDt); ++i) {
            scene().Frame(kDt);
            without = wave->isStartTimer ? 0 : without + kDt;
            longest = std::max(longest, without);
        }
        return longest;
    }
    ExoskeletonController* Exoskeleton() { return scene().FindFirst<ExoskeletonController>(); }
    // The hero climbs in for the exoskeleton's advertisement (its window's Accept).
    void Ride() {
        ExoskeletonController* exo = Exoskeleton();
        ASSERT_NE(exo, nullptr);
        NextAdOutcome("reward");
        exo->MergePlayer();
        ASSERT_TRUE(RunUntil([&] { return hero->IsEquipExosceleton(); }, 10));
    }
};

// --- the wave cycle -------------------------------------------------------------------------

// No input at all on level 2: the enemy's first wave reaches the headquarters at about 65 s,
// the player's units run home to defend it, and once the threat is over they take up their
// spots again. It needs five minutes of play: the stall it guards against began at 155 s and
// showed as no timer for the rest of the run (about 5 s of wall time in the debug build).
TEST_F(FlowScenario, DefendersGoBackToTheirSpotsAndTheNextTimerComes) {
    Start(BattleStore(2));
    const int full = Headquarters()->healthPoints;
    ASSERT_TRUE(RunUntil([&] { return Headquarters()->healthPoints < full; }, 200));
    Seconds(60);
    // Once the defence is over no unit stays "defending", and a timer runs again soon.
    EXPECT_LT(LongestWithoutTimer(240), 120.0f);
    for (const Ref<BotController>& unit : wave->allPlayerUnits) EXPECT_FALSE(unit->isStartDefend && !unit->IsDie());
}

TEST_F(FlowScenario, AReviveDuringAWaveSendsTheRevivedToTheirSpotsAndTheNextTimerStarts) {
    Start(BattleStore());
    Seconds(3);  // the ad network has its first advertisement loaded
    ASSERT_TRUE(RunUntil([&] { return wave->isStartWave; }, 40));
    Seconds(5);
    hero->GetDamage(100000);
    Seconds(2.1f);
    ASSERT_TRUE(Shown("LoseWindow"));
    EXPECT_FALSE(wave->isStartTimer);
    ReviveForAnAdvertisement();
    ASSERT_FALSE(wave->attackPlayerUnits.empty());
    // The revived walk to their spots; each that stands there is out of the wave, and the
    // next timer follows.
    EXPECT_TRUE(RunUntil([&] { return wave->isStartTimer; }, 60));
}

TEST_F(FlowScenario, RegistriesDropUnitsThatVanishAndTheWaveEndsWithoutThem) {
    Start(BattleStore());
    ASSERT_TRUE(RunUntil([&] { return wave->isStartWave; }, 40));
    ASSERT_FALSE(wave->attackPlayerUnits.empty()) << "the first wave sends the barracks' soldiers out";
    // Every attacker is taken off the field without dying (as a scene clean-up would).
    for (const Ref<BotController>& unit : std::vector<Ref<BotController>>(wave->attackPlayerUnits))
        if (unit) scene().Destroy(&unit->object());
    Seconds(0.1f);
    for (const auto* list : {&wave->allPlayerUnits, &wave->activeUnits, &wave->activePlayerUnits,
                             &wave->attackPlayerUnits})
        for (const Ref<BotController>& unit : *list) EXPECT_TRUE(unit && !unit->IsDie());
    EXPECT_TRUE(wave->attackPlayerUnits.empty());
    EXPECT_TRUE(wave->isStartTimer);
}

// --- the level's end ------------------------------------------------------------------------

TEST_F(FlowScenario, TheHeadquartersFallingWhileTheHeroRidesLosesTheLevel) {
    Start({{"NumberWave", 2}});
    Ride();
    Headquarters()->GetDamage(1000000);
    EXPECT_TRUE(hero->isDie);
    EXPECT_FALSE(hero->IsEquipExosceleton());
    Seconds(2.1f);
    EXPECT_TRUE(Shown("LoseWindow"));
}

TEST_F(FlowScenario, AReviveBringsTheHeadquartersBackAndItsFallStillEndsTheLevel) {
    Start(BattleStore());
    Seconds(3);
    LoseHeadquarters();
    ASSERT_FALSE(Shown("Base/Headquarters"));
    ReviveForAnAdvertisement();
    ASSERT_TRUE(Shown("Base/Headquarters"));
    EXPECT_FALSE(Headquarters()->IsDestroy());
    EXPECT_EQ(Headquarters()->healthPoints, Headquarters()->health);
    // Still standing after the next win, and its fall ends the level again.
    wave->Win();
    Seconds(6);
    EXPECT_TRUE(Shown("Base/Headquarters"));
    LoseHeadquarters();
    EXPECT_TRUE(hero->isDie);
}

TEST_F(FlowScenario, AWinRewardLeftUnclaimedWhenTheGameQuitIsOfferedAtTheNextStart) {
    Start(BattleStore());
    wave->Win();
    Seconds(1);  // the game is quit before the win window opens
    const int money = hero->CurrentMoney();
    StartAgain();
    EXPECT_EQ(wave->NumberWave(), 2);
    ASSERT_TRUE(Shown("WinWindow"));
    Click("WinWindow/Panel/Close");
    EXPECT_FALSE(Shown("WinWindow"));
    EXPECT_EQ(hero->CurrentMoney(), money + 50);
    // Paid once: the start after that offers nothing.
    StartAgain();
    EXPECT_FALSE(Shown("WinWindow"));
    EXPECT_EQ(hero->CurrentMoney(), money + 50);
}

TEST_F(FlowScenario, AnotherRunOnTheSameAttemptReportsNoSecondLevelStart) {
    Start(BattleStore());
    EXPECT_EQ(Events("level_start"), 1);
    StartAgain();
    EXPECT_TRUE(wave->isStartTimer);
    EXPECT_EQ(Events("level_start"), 0);
    // A new attempt (here a restart, which reloads the level in the same run) is reported.
    wave->Restart();
    Step(scene(), 3);
    EXPECT_EQ(Events("level_start"), 1);
}

TEST_F(FlowScenario, TheSecondTurretStandsFromTheStartOfALevelFromFourOn) {
    Start(BattleStore(4));
    ASSERT_NE(wave->secondTurret.Get(), nullptr);
    EXPECT_TRUE(std::find(wave->anotherBuildingsEnemy.begin(), wave->anotherBuildingsEnemy.end(),
                          wave->secondTurret) != wave->anotherBuildingsEnemy.end());
    EXPECT_TRUE(wave->secondTurret->object().ActiveInHierarchy());
}

// --- windows and claims ---------------------------------------------------------------------

TEST_F(FlowScenario, BackupWatchedAsTheTimerEndsStillComes) {
    Start(BattleStore());
    auto* backup = scene().FindFirst<BackupUnitsController>();
    ASSERT_TRUE(RunUntil([&] { return Shown("CallForBackupWindow") && wave->timer < 4.5f; }, 40));
    NextAdOutcome("reward");  // its countdown outlasts the timer
    ASSERT_TRUE(UiSystem::Of(scene())->Click("CallForBackupWindow/Panel/Claim"));
    ASSERT_TRUE(RunUntil([&] { return wave->isStartWave; }, 5));
    EXPECT_TRUE(backup->backupUnitsList.empty());
    EXPECT_TRUE(RunUntil([&] { return !backup->backupUnitsList.empty(); }, 10));
    EXPECT_FALSE(backup->isClaimReward);
}

TEST_F(FlowScenario, TheLongerRideClosedEarlyLeavesTheRideRunningAndNothingClaimed) {
    Start({{"NumberWave", 2}});
    Seconds(3);
    Ride();
    ExoskeletonController* exo = Exoskeleton();
    NextAdOutcome("close");
    ASSERT_TRUE(UiSystem::Of(scene())->Click("ExoskeletonSystem/Panel/Extend"));
    const float before = exo->timer;
    Seconds(8);
    EXPECT_LT(exo->timer, before - 7);
    EXPECT_FALSE(exo->isClaimRewardDuration);
    EXPECT_EQ(exo->multiplierTimer, 1);
}

TEST_F(FlowScenario, TheLongerRideWatchedRestartsTheRideAtTwiceItsLength) {
    Start({{"NumberWave", 2}});
    Seconds(3);
    Ride();
    ExoskeletonController* exo = Exoskeleton();
    Seconds(5);
    NextAdOutcome("reward");
    ASSERT_TRUE(UiSystem::Of(scene())->Click("ExoskeletonSystem/Panel/Extend"));
    ASSERT_TRUE(RunUntil([&] { return exo->multiplierTimer == 2; }, 10));
    EXPECT_GT(exo->timer, exo->duration * 2 - 0.5f);
    EXPECT_FALSE(exo->isClaimRewardDuration);
}

TEST_F(FlowScenario, WalkingOutOfTheHospitalPutsTheCameraBackAndLeavesTheMarkerOff) {
    Start({{"BuildHospital", 1}, {"currentResourceBuildHospital", 16}, {"FirstOpenHospital", 1},
           {"TutorialEnd", 1}});
    scene().Find("Base/BuildHospital")->SetActive(true);  // the site finds itself built
    Step(scene(), 1);
    ASSERT_TRUE(Shown("Base/Hospital"));
    auto* framing = Get<FramingTransposer>("CameraRig/VirtualCamera");
    const float normal = framing->cameraDistance;
    SceneObject* marker = scene().Find("OffscreenMarker");
    ASSERT_FALSE(marker->ActiveSelf());
    // In, standing: the window opens and the camera comes in.
    const Vec3 door = scene().Find("Base/Hospital/Zone")->transform.Position();
    DragTo(scene(), hero->transform(), door, 0.3f, 10, Vec2(540, 880));
    Seconds(2);
    ASSERT_TRUE(Shown("HospitalWindow"));
    ASSERT_LT(framing->cameraDistance, normal - 5);
    // Out on the run, never stopping: the window closes and the camera goes back all the same.
    DragTo(scene(), hero->transform(), door + Vec3(0, 0, 12), 0.5f, 5, Vec2(540, 880));
    Seconds(3);
    EXPECT_FALSE(Shown("HospitalWindow"));
    EXPECT_GE(framing->cameraDistance, normal);
    EXPECT_FALSE(marker->ActiveSelf()) << "the tutorial is over: the marker stays off";
}

class ExchangerFlow : public FlowScenario {
protected:
    void StartAtTheExchanger(Rows rows) {
        for (const auto& row : Rows{{"BuildExchanger", 1}, {"currentResourceBuildExchanger", 3},
                                    {"FirstOpenExchanger", 1}, {"BuildMine", 1}, {"currentResourceBuildMine", 6}})
            rows.push_back(row);
        Start(rows);
        scene().Find("Base/BuildExchanger")->SetActive(true);  // the site finds itself built
        Step(scene(), 1);
        exchanger = Get<ExchangerController>("Base/Exchanger");
        ASSERT_TRUE(Shown("Base/Exchanger"));
    }
    ExchangerController* exchanger = nullptr;
};

TEST_F(ExchangerFlow, TheExchangePaysForWhatIsCarriedWhenItIsMade) {
    StartAtTheExchanger({{"Resources", 2}, {"Money", 0}});
    exchanger->ChangeExchangerWindow(true);
    ASSERT_TRUE(Shown("ExchangerWindow"));
    hero->GetResource(23);  // chips that were still flying land on the stack
    Step(scene(), 1);
    ASSERT_EQ(hero->CurrentResource(), 25);
    exchanger->ChangeResource();
    EXPECT_EQ(hero->CurrentMoney(), 25 / exchanger->exchangeRate + (25 % exchanger->exchangeRate ? 1 : 0));
    EXPECT_EQ(hero->CurrentResource(), 0);
}

TEST_F(ExchangerFlow, APlainExchangeInTheTutorialIsReportedAsPlainAndLeavesNoForcedMultiplier) {
    StartAtTheExchanger({{"Resources", 5}, {"TutorialFinger", 1}});
    ASSERT_EQ(exchanger->multiplier, 7);
    exchanger->ChangeExchangerWindow(true);
    exchanger->ChangeResource();
    Step(scene(), 2);
    EXPECT_EQ(world->prefs.GetInt("TutorialFinger"), 2);
    EXPECT_TRUE(HasEvent("tutorial", "step_name", "exchange_resource_x1"));
    EXPECT_FALSE(HasEvent("tutorial", "step_name", "exchange_resource_x7"));
    EXPECT_EQ(exchanger->multiplier, 3);
}

TEST_F(ExchangerFlow, ClosingAWindowAfterTheTutorialLeavesTheMarkerOff) {
    StartAtTheExchanger({{"Resources", 5}, {"TutorialEnd", 1}, {"TutorialFinger", 2}});
    SceneObject* marker = scene().Find("OffscreenMarker");
    ASSERT_FALSE(marker->ActiveSelf());
    exchanger->ChangeExchangerWindow(true);
    ASSERT_TRUE(Shown("ExchangerWindow"));
    Click("ExchangerWindow/Panel/Close");
    Step(scene(), 2);
    EXPECT_FALSE(Shown("ExchangerWindow"));
    EXPECT_FALSE(marker->ActiveSelf());
}

}  // namespace
}  // namespace outpost::testing
