#include <gtest/gtest.h>

#include <string>

#include "TestWorld.h"
#include "buildings/CompleteBuildingController.h"
#include "hero/PlayerController.h"
#include "level/WaveController.h"
#include "monetisation/MonetisationFakes.h"
#include "platform/ui/UiSystem.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace outpost::testing {
namespace {

// Winning levels of the authored scene from a fresh install: the enemy headquarters falls (a
// test's hand does what the army would), the victory notice and the win window come, and the
// player takes the reward through the window's buttons, with an advertisement of the local ad
// network and without.
class LevelWin : public ::testing::Test {
protected:
    static constexpr float kDt = 1.0f / 60;

    void SetUp() override {
        world = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
        analytics = InstallRecordingAnalytics(*world);
        scene().Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
        ASSERT_TRUE(PassFirstStart(scene()));
        wave = scene().FindFirst<WaveController>();
        hero = scene().FindFirst<PlayerController>();
        ASSERT_NE(wave, nullptr);
        ASSERT_NE(hero, nullptr);
        Seconds(3);  // the ad network has started and filled its first advertisement
    }
    Scene& scene() { return world->scene(); }
    void Seconds(float s) {
        Step(scene(), static_cast<int>(s / kDt + 0.5f), kDt);
    }
    // The player taps an element, as a script line does.
    void Click(const std::string& path) {
        ASSERT_TRUE(UiSystem::Of(scene())->Click(path));
        Seconds(0.1f);
    }
    bool Shown(const std::string& path) { return scene().Find(path)->ActiveInHierarchy(); }
    std::string Text(const std::string& path) { return scene().Find(path)->GetComponent<outpost::Text>()->text; }
    void DestroyEnemyHeadquarters() {
        scene().Find("EnemyBase/EnemyHeadquarters")->GetComponent<CompleteBuildingController>()->GetDamage(1000000);
    }
    const RecordingAnalytics::Entry* Last(const std::string& name) {
        const RecordingAnalytics::Entry* found = nullptr;
        for (const auto& e : analytics->stream)
            if (e.name == name) found = &e;
        return found;
    }

    TempDir dir;
    std::unique_ptr<World> world;
    RecordingAnalytics* analytics = nullptr;
    WaveController* wave = nullptr;
    PlayerController* hero = nullptr;
};

TEST_F(LevelWin, WinningLevelOneRaisesTheLevelAndTheRewardIsTakenWithAndWithoutAnAdvertisement) {
    ASSERT_EQ(world->prefs.GetInt("NumberWave"), 1);
    ASSERT_EQ(world->prefs.GetInt("AllAttempts"), 1);
    DestroyEnemyHeadquarters();

    EXPECT_EQ(world->prefs.GetInt("NumberWave"), 2);
    EXPECT_EQ(world->prefs.GetInt("AllAttempts"), 2);
    EXPECT_EQ(Text("Canvas/Top/LevelText"), "Level 2");
    const auto* finish = Last("level_finish");
    ASSERT_NE(finish, nullptr);
    EXPECT_EQ(*finish->params.Find("level_number"), AnalyticsValue(1));
    EXPECT_EQ(*finish->params.Find("level_count"), AnalyticsValue(1));
    EXPECT_EQ(*finish->params.Find("result"), AnalyticsValue(std::string("Win")));
    const auto* start = Last("level_start");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(*start->params.Find("level_number"), AnalyticsValue(2));
    EXPECT_EQ(*start->params.Find("level_count"), AnalyticsValue(2));
    EXPECT_TRUE(wave->isStartTimer);
    EXPECT_TRUE(Shown("WinNotification"));

    Seconds(3.1f);
    EXPECT_FALSE(Shown("WinNotification"));
    ASSERT_TRUE(Shown("WinWindow"));
    EXPECT_FALSE(Shown("Canvas"));
    EXPECT_EQ(Text("WinWindow/Panel/Claim/Label"), "Claim x3 150 <sprite=0>");
    // What the win of level 1 unlocks: entry 0 of the level's table, on the reward background.
    ASSERT_FALSE(wave->unlockedDescriptions.empty());
    ASSERT_FALSE(wave->unlockedIcon.empty());
    EXPECT_TRUE(Shown("WinWindow/Panel/BackReward/UnlockedText"));
    EXPECT_FALSE(Shown("WinWindow/Panel/BackNoReward"));
    EXPECT_EQ(Text("WinWindow/Panel/BackReward/UnlockedText"), wave->unlockedDescriptions[0]);
    EXPECT_TRUE(Shown("WinWindow/Panel/BackReward/Icon"));
    EXPECT_EQ(scene().Find("WinWindow/Panel/BackReward/Icon")->GetComponent<Image>()->sprite, wave->unlockedIcon[0]);

    // With an advertisement: the local network plays it out to its reward.
    int money = hero->CurrentMoney();
    Click("WinWindow/Panel/Claim");
    EXPECT_TRUE(Shown("WinWindow"));
    Seconds(7);
    EXPECT_EQ(hero->CurrentMoney() - money, 150);
    EXPECT_FALSE(Shown("WinWindow"));
    EXPECT_TRUE(Shown("Canvas"));
    EXPECT_EQ(world->prefs.GetInt("Money"), hero->CurrentMoney());

    // The next level, won once the base reset has raised the headquarters again at level 2's
    // health: the offer has grown, and the window closed without an advertisement pays the
    // plain reward.
    Seconds(2);
    ASSERT_TRUE(Shown("EnemyBase/EnemyHeadquarters"));
    EXPECT_EQ(scene().Find("EnemyBase/EnemyHeadquarters")->GetComponent<CompleteBuildingController>()->HealthPoints(), 110);
    DestroyEnemyHeadquarters();
    EXPECT_EQ(world->prefs.GetInt("NumberWave"), 3);
    Seconds(3.1f);
    ASSERT_TRUE(Shown("WinWindow"));
    EXPECT_EQ(Text("WinWindow/Panel/Claim/Label"), "Claim x5 250 <sprite=0>");
    money = hero->CurrentMoney();
    Click("WinWindow/Panel/Close");
    EXPECT_EQ(hero->CurrentMoney() - money, 50);
    EXPECT_FALSE(Shown("WinWindow"));
    EXPECT_EQ(wave->Multiplier(), 7);
    EXPECT_FALSE(wave->isClaimRewardWin || wave->isClaimInterReward);
}

}  // namespace
}  // namespace outpost::testing
