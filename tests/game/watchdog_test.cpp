#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TestWorld.h"
#include "game/Watchdog.h"
#include "hero/CameraController.h"
#include "hero/ExoskeletonController.h"
#include "hero/PlayerController.h"
#include "level/FieldBounds.h"
#include "level/WaveController.h"
#include "platform/render/CameraRig.h"
#include "platform/ui/Text.h"
#include "presentation/WindowQueue.h"
#include "units/BotController.h"

namespace outpost::testing {
namespace {

constexpr float kDt = 1.0f / 30;

// The authored level from a store of a player who built the mine and the first barracks: the
// wave timer runs from the load and the barracks trains its units.
struct Level {
    TempDir dir;
    std::unique_ptr<World> world;
    std::shared_ptr<WatchdogLog> log = std::make_shared<WatchdogLog>();
    WaveController* wave = nullptr;
    PlayerController* hero = nullptr;

    explicit Level(int level = 1) {
        world = MakeWorld(dir / "prefs.sqlite", 1, {}, /*watchdog=*/false);
        Prefs& p = world->prefs;
        for (const auto& [key, value] : std::vector<std::pair<const char*, int>>{
                 {"PrivacyPolicy", 1}, {"ConfirmSkin", 1}, {"BuildMine", 1}, {"currentResourceBuildMine", 6},
                 {"BuildBarracks", 1}, {"currentResourceBuildBarracks", 10}, {"CurrentBuild", 2}, {"CapacitySoldier", 2},
                 {"NumberWave", level}})
            p.SetInt(key, value);
        log->report = [](const WatchdogViolation&) {};  // kept in the log, not failed: the rows look
        InstallWatchdog(*world, log);
        world->scene().Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
        EXPECT_TRUE(PassFirstStart(world->scene()));
        wave = world->scene().FindFirst<WaveController>();
        hero = world->scene().FindFirst<PlayerController>();
    }
    void Play(double seconds) { Step(world->scene(), static_cast<int>(seconds / kDt), kDt); }
    std::vector<std::string> Broken() const {
        std::vector<std::string> kinds;
        for (const WatchdogViolation& v : log->violations) kinds.push_back(v.invariant);
        return kinds;
    }
};

struct Breach {
    const char* name;
    std::function<void(Level&)> breakIt;  // what goes wrong, after the first seconds of play
    const char* invariant;                // what the watchdog names; "" for none
};

class WatchdogBreach : public ::testing::TestWithParam<Breach> {};

TEST_P(WatchdogBreach, IsToldOnceWithItsInvariantFrameTimeAndSeed) {
    const Breach& b = GetParam();
    Level level;
    ASSERT_NE(level.wave, nullptr);
    ASSERT_NE(level.hero, nullptr);
    level.Play(3);
    ASSERT_TRUE(level.log->violations.empty()) << level.log->violations.front().Line();
    b.breakIt(level);
    level.Play(8);
    if (std::string(b.invariant).empty()) {
        EXPECT_TRUE(level.log->violations.empty()) << level.log->violations.front().Line();
        return;
    }
    // Told once, however long it lasts, with where it was seen.
    ASSERT_EQ(level.Broken(), std::vector<std::string>{b.invariant});
    const WatchdogViolation& v = level.log->violations.front();
    EXPECT_GE(v.frame, 90u);
    EXPECT_GE(v.time, 3.0);
    EXPECT_EQ(v.seed, 1u);
    const std::string line = v.Line();
    EXPECT_EQ(line.rfind("watchdog: " + std::string(b.invariant) + " at frame ", 0), 0u) << line;
    EXPECT_NE(line.find(", seed 1: "), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
}

// The first unit the barracks trains, once it has come (within half a minute).
BotController* FirstPlayerUnit(Level& l) {
    for (int second = 0; second < 30; ++second) {
        for (const auto& u : l.wave->allPlayerUnits)
            if (u) return u.Get();
        l.Play(1);
    }
    return nullptr;
}

INSTANTIATE_TEST_SUITE_P(
    Table, WatchdogBreach,
    ::testing::Values(
        Breach{"NothingBroken", [](Level&) {}, ""},
        Breach{"NoTimerAndNoWave",
               [](Level& l) {
                   l.wave->StopSequence(l.wave->timerHandle);
                   l.wave->isStartTimer = false;
               },
               "flow"},
        Breach{"AnEnemyInThePlayersList",
               [](Level& l) {
                   BotController* unit = FirstPlayerUnit(l);
                   ASSERT_NE(unit, nullptr);
                   l.wave->allEnemyUnits.emplace_back(unit);
               },
               "registries"},
        Breach{"MoneyBelowNothing", [](Level& l) { l.hero->currentMoney = -5; }, "progress"},
        Breach{"TheLevelGoesDown", [](Level& l) { l.wave->numberWave = 0; }, "progress"},
        Breach{"TwoModalWindows",
               [](Level& l) {
                   // The window queue shows one window at a time: the breach is the queue failing.
                   auto* queue = l.world->scene().FindFirst<WindowQueue>();
                   ASSERT_NE(queue, nullptr);
                   queue->object().SetActive(false);
                   l.wave->winWindow->SetActive(true);
                   l.wave->loseWindow->SetActive(true);
               },
               "windows"},
        Breach{"AClaimLeftSet", [](Level& l) { l.wave->isClaimRewardWin = true; }, "claims"},
        Breach{"TheCameraLeftZoomed",
               [](Level& l) {
                   auto* camera = l.world->scene().FindFirst<CameraController>();
                   ASSERT_NE(camera, nullptr);
                   camera->_framingTransposer->cameraDistance = camera->defaultDistance / 2;
               },
               "camera"},
        Breach{"TheHeroOffTheField",
               [](Level& l) {
                   // The field's bounds hold every mover in: the breach is the bounds failing.
                   for (FieldBounds* bounds : l.world->scene().FindAll<FieldBounds>(true)) bounds->SetEnabled(false);
                   l.hero->transform().SetPosition({500, 0, 0});
               },
               "field"}),
    [](const ::testing::TestParamInfo<Breach>& i) { return std::string(i.param.name); });

// Found by the watchdog (the autopilot's second process of the fresh-install run, the chaos
// player's seed 14): the backup offer came up over the exoskeleton's offer, two windows at
// once. One waits for the other now, either way round.
TEST(OneWindowAtATime, TheBackupOfferAndTheExoskeletonsOfferWaitForEachOther) {
    Level level(2);  // the exoskeleton is offered from level 2 on
    auto* exoskeleton = level.world->scene().FindFirst<ExoskeletonController>();
    ASSERT_NE(exoskeleton, nullptr);
    const SceneObject* offer = exoskeleton->exoskeletonWindow.Get();
    const SceneObject* backup = level.wave->callForBackupWindow.Get();
    ASSERT_TRUE(offer && backup);
    ASSERT_TRUE(level.wave->isStartTimer);

    exoskeleton->OpenExoskeletonWidnow();
    ASSERT_TRUE(offer->ActiveInHierarchy());
    while (level.wave->timer > 8) level.Play(0.5);  // the offer's moment is past
    EXPECT_FALSE(backup->ActiveInHierarchy());
    exoskeleton->CloseExoskeletonWindow(true);
    level.Play(0.5);
    EXPECT_TRUE(backup->ActiveInHierarchy());  // it came once the other went

    exoskeleton->OpenExoskeletonWidnow();
    EXPECT_FALSE(offer->ActiveInHierarchy());
    EXPECT_TRUE(level.log->violations.empty()) << level.log->violations.front().Line();
}

// The level's time bound, under the autopilot: a level that outlasts it is a stall.
TEST(WatchdogBound, ALevelThatOutlastsItsBoundIsAStall) {
    TempDir dir;
    auto world = MakeWorld(dir / "prefs.sqlite", 1, {}, /*watchdog=*/false);
    auto log = std::make_shared<WatchdogLog>();
    log->report = [](const WatchdogViolation&) {};
    WatchdogOptions options;
    options.levelBoundSeconds = 4;
    InstallWatchdog(*world, log, options);
    world->scene().Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
    Step(world->scene(), static_cast<int>(3.5 / kDt), kDt);
    EXPECT_TRUE(log->violations.empty());
    Step(world->scene(), static_cast<int>(2 / kDt), kDt);
    ASSERT_EQ(log->violations.size(), 1u);
    EXPECT_EQ(log->violations[0].invariant, "flow");
    EXPECT_NE(log->violations[0].detail.find("level 1 not ended within 4 s"), std::string::npos);
}

}  // namespace
}  // namespace outpost::testing
