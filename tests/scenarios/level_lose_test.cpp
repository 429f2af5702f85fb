#include <gtest/gtest.h>

#include <string>

#include "TestWorld.h"
#include "buildings/CompleteBuildingController.h"
#include "hero/PlayerController.h"
#include "level/WaveController.h"
#include "monetisation/MonetisationFakes.h"
#include "platform/ui/UiSystem.h"

namespace outpost::testing {
namespace {

// Losing a level of the authored scene: the player's headquarters falls and takes the hero
// with it, the lose window freezes the game, the player revives for an advertisement of the
// local ad network, falls again and restarts the level through the window's buttons.
class LevelLose : public ::testing::Test {
protected:
    static constexpr float kDt = 1.0f / 60;

    void SetUp() override {
        world = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
        analytics = InstallRecordingAnalytics(*world);
        scene().Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
        ASSERT_TRUE(PassFirstStart(scene()));
        Find();
        Seconds(3);  // the ad network has started and filled its first advertisement
    }
    void Find() {
        wave = scene().FindFirst<WaveController>();
        hero = scene().FindFirst<PlayerController>();
        ASSERT_NE(wave, nullptr);
        ASSERT_NE(hero, nullptr);
    }
    Scene& scene() { return world->scene(); }
    void Seconds(float s) {
        Step(scene(), static_cast<int>(s / kDt + 0.5f), kDt);
    }
    void Click(const std::string& path) {
        ASSERT_TRUE(UiSystem::Of(scene())->Click(path));
        Seconds(0.1f);
    }
    bool Shown(const std::string& path) { return scene().Find(path)->ActiveInHierarchy(); }
    float TimeScale() { return scene().time.timeScale; }
    // The player's headquarters falls; the hero falls with it.
    void LoseHeadquarters() {
        auto* hq = scene().Find("Base/Headquarters")->GetComponent<CompleteBuildingController>();
        ASSERT_NE(hq, nullptr);
        hq->GetDamage(1000000);
        EXPECT_TRUE(hero->isDie);
    }
    // The lose window comes 2 seconds after the fall, and the game stops under it.
    void ExpectLoseWindowAfterTwoSeconds() {
        Seconds(1.9f);
        EXPECT_FALSE(Shown("LoseWindow"));
        EXPECT_EQ(TimeScale(), 1.0f);
        Seconds(0.2f);
        EXPECT_TRUE(Shown("LoseWindow"));
        EXPECT_EQ(TimeScale(), 0.0f);
    }
    int Events(const std::string& name, const std::string& result = "") {
        int n = 0;
        for (const auto& e : analytics->Events())
            if (e.name == name && (result.empty() || *e.params.Find("result") == AnalyticsValue(result))) ++n;
        return n;
    }

    TempDir dir;
    std::unique_ptr<World> world;
    RecordingAnalytics* analytics = nullptr;
    WaveController* wave = nullptr;
    PlayerController* hero = nullptr;
};

TEST_F(LevelLose, TheHeroFallsRevivesFallsAgainAndTheRestartKeepsTheLevel) {
    // A won level first: the next timer runs and the win window's offer has grown.
    wave->Win();
    Seconds(3.1f);
    Click("WinWindow/Panel/Close");
    ASSERT_EQ(wave->Multiplier(), 5);
    ASSERT_TRUE(wave->isStartTimer);
    const int attempts = world->prefs.GetInt("AllAttempts");
    ASSERT_EQ(world->prefs.GetInt("NumberWave"), 2);

    LoseHeadquarters();
    EXPECT_FALSE(wave->isStartTimer);
    ExpectLoseWindowAfterTwoSeconds();
    EXPECT_EQ(Events("level_finish", "Lose"), 0);

    // The advertisement plays in real time over the frozen game; its reward revives the hero,
    // and the timer the fall stopped runs again.
    Click("LoseWindow/Panel/Revive");
    Seconds(7);
    EXPECT_FALSE(hero->isDie);
    EXPECT_FALSE(Shown("LoseWindow"));
    EXPECT_TRUE(Shown("Canvas"));
    EXPECT_EQ(TimeScale(), 1.0f);
    EXPECT_TRUE(wave->isStartTimer);
    EXPECT_FALSE(wave->isClaimRewardRevie);

    hero->GetDamage(1000000);
    ExpectLoseWindowAfterTwoSeconds();
    Click("LoseWindow/Panel/Restart");

    // The scene has been loaded again from the store: the same level, one attempt more.
    Find();
    EXPECT_EQ(world->prefs.GetInt("NumberWave"), 2);
    EXPECT_EQ(world->prefs.GetInt("AllAttempts"), attempts + 1);
    EXPECT_EQ(wave->NumberWave(), 2);
    EXPECT_EQ(wave->AllAttempts(), attempts + 1);
    EXPECT_EQ(wave->Multiplier(), 3);
    EXPECT_EQ(TimeScale(), 1.0f);
    EXPECT_FALSE(Shown("LoseWindow"));
    EXPECT_FALSE(hero->isDie);
    EXPECT_EQ(Events("level_finish", "Lose"), 1);
    const RecordingAnalytics::Entry* finish = nullptr;
    for (const auto& e : analytics->stream)
        if (e.name == "level_finish") finish = &e;
    ASSERT_NE(finish, nullptr);
    EXPECT_EQ(*finish->params.Find("level_number"), AnalyticsValue(2));
    EXPECT_EQ(*finish->params.Find("level_count"), AnalyticsValue(attempts));
}

}  // namespace
}  // namespace outpost::testing
