/*
 * Loads the game's main scene and checks what its WaveController does at start-up with the level
 * and attempts in the preference store, up to the largest int32, after a reload and at the first
 * wave timer. Each test goes through Start, which builds the world that the checks read. Where
 * progress must exist beforehand, a separate world writes it to the same prefs file first. Game
 * time passes through Step, at 60 frames a second.
 */
#include <gtest/gtest.h>

#include <limits>

#include "TestWorld.h"
#include "buildings/CompleteBuildingController.h"
#include "level/WaveController.h"
#include "platform/ui/Text.h"

namespace outpost::testing {
namespace {

// The authored scene, as the game starts it.
class LevelStartUp : public ::testing::Test {
protected:
    void Start(const std::filesystem::path& prefs) {
        world = MakeWorld(prefs);
        world->scene().Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
    }
    std::string LevelText() { return world->scene().Find("Canvas/Top/LevelText")->GetComponent<Text>()->text; }
    // Declared before world, so it is destroyed after it: the world may still have its store open
    // in this directory.
    TempDir dir;
    std::unique_ptr<World> world;
};

TEST_F(LevelStartUp, AFreshInstallStartsAtLevelOneWithOneAttempt) {
    Start(dir / "prefs.sqlite");
    EXPECT_EQ(LevelText(), "Level 1");
    EXPECT_EQ(world->prefs.GetInt("NumberWave"), 1);
    EXPECT_EQ(world->prefs.GetInt("AllAttempts"), 1);
    auto* wc = world->scene().FindFirst<WaveController>();
    EXPECT_EQ(wc->multiplier, 3);
    EXPECT_FALSE(wc->isActivateBackupWindow);
}

TEST_F(LevelStartUp, StoredProgressIsShownAndNotRewritten) {
    {
        // This world is gone at the end of the block, before Start opens the same file, so the
        // values must come back from disk.
        auto w = MakeWorld(dir / "prefs.sqlite");
        w->prefs.SetInt("NumberWave", 12);
        w->prefs.SetInt("AllAttempts", 30);
    }
    Start(dir / "prefs.sqlite");
    EXPECT_EQ(LevelText(), "Level 12");
    auto* wc = world->scene().FindFirst<WaveController>();
    EXPECT_EQ(wc->numberWave, 12);
    EXPECT_EQ(wc->allAttempts, 30);
    EXPECT_EQ(world->prefs.GetInt("AllAttempts"), 30);
}

TEST_F(LevelStartUp, TheLastLevelThereCanBeIsPlayedAndWonWithoutWrapping) {
    const int kMax = std::numeric_limits<int32_t>::max();
    {
        auto w = MakeWorld(dir / "prefs.sqlite");
        w->prefs.SetInt("NumberWave", kMax);
        w->prefs.SetInt("AllAttempts", kMax);
    }
    Start(dir / "prefs.sqlite");
    auto* wc = world->scene().FindFirst<WaveController>();
    ASSERT_FALSE(wc->anotherBuildingsEnemy.empty());
    wc->ChangeHPEnemyBuilginds();  // ten a level, at the most there can be
    for (const auto& b : wc->anotherBuildingsEnemy) {
        ASSERT_TRUE(b);
        // Ten times 2147483647 does not fit an int32, so the health has to stop at the maximum,
        // not wrap to a negative number.
        EXPECT_EQ(b->health, kMax);
    }
    wc->Win();
    // One level further would be 2147483648, so a win here leaves the level as it is.
    EXPECT_EQ(wc->numberWave, kMax);
    EXPECT_EQ(world->prefs.GetInt("NumberWave"), kMax);
    EXPECT_EQ(world->prefs.GetInt("AllAttempts"), kMax);
}

TEST_F(LevelStartUp, TheFrameRateChangesTwoSecondsAfterStartUpNotBefore) {
    Start({});
    const EngineSettings initial = world->settings;
    // Were it 60 already, the last check could not show a change.
    EXPECT_NE(initial.targetFrameRate, 60);
    Step(world->scene(), 119);  // 1.98 s
    EXPECT_EQ(world->settings.targetFrameRate, initial.targetFrameRate);
    EXPECT_EQ(world->settings.vSyncCount, initial.vSyncCount);
    Step(world->scene(), 1);  // 2.0 s
    EXPECT_EQ(world->settings.targetFrameRate, 60);
    EXPECT_EQ(world->settings.vSyncCount, 0);
}

TEST_F(LevelStartUp, ARestartReadsTheStoreAgain) {
    Start(dir / "prefs.sqlite");
    world->prefs.SetInt("NumberWave", 4);  // as a win would
    // The reload is a request, so a frame is stepped before the label is read.
    world->scene().RequestReload();
    Step(world->scene(), 1);
    EXPECT_EQ(LevelText(), "Level 4");
}

}  // namespace
}  // namespace outpost::testing

namespace outpost::testing {
namespace {

TEST_F(LevelStartUp, TheFirstTimerOfTheAuthoredLevelOpensTheFieldAndCountsDownOnTheHud) {
    Start({});
    Scene& scene = world->scene();
    // A player who built the first barracks answered the first start's windows long before.
    ASSERT_TRUE(PassFirstStart(scene));
    auto* wc = scene.FindFirst<WaveController>();
    ASSERT_TRUE(scene.Find("Fence")->ActiveSelf());
    ASSERT_FALSE(scene.Find("Canvas/Top/TimerText")->ActiveSelf());
    wc->StartTimerWave(false, 0);
    EXPECT_FALSE(scene.Find("Fence")->ActiveSelf());
    Step(scene, 60);
    EXPECT_FALSE(scene.Find("KillVolume")->ActiveSelf());
    EXPECT_TRUE(scene.Find("Canvas/Top/TimerText")->ActiveSelf());
    EXPECT_EQ(scene.Find("Canvas/Top/TimerText")->GetComponent<Text>()->text, "Next Wave 29.0");
    // With the 60 frames above this makes 1860, one second past the 1800 of the countdown, so the
    // wave has begun and its notices are still up.
    Step(scene, 30 * 60);
    EXPECT_TRUE(wc->isStartWave);
    EXPECT_TRUE(scene.Find("Canvas/WaveNotification")->ActiveSelf());
    EXPECT_TRUE(scene.Find("Canvas/WaveBanner")->ActiveSelf());
}

}  // namespace
}  // namespace outpost::testing
