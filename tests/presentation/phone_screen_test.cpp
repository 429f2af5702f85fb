#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../TestWorld.h"
#include "../platform/render_test_support.h"
#include "ScreenChecks.h"
#include "buildings/CompleteBuildingController.h"
#include "hero/PlayerController.h"
#include "level/WaveController.h"
#include "presentation/SideMark.h"
#include "units/BotController.h"

namespace outpost::testing {
namespace {

// The authored game drawn offscreen at a phone's 540 x 960, from a store where the mine and
// the barracks stand at the level asked for: the frames a player sees at the start, during the
// wave timer and in the fight are measured by the screen checks. Only the checked frames are
// drawn; the others are simulated, so the test stays quick on a software renderer. With
// OUTPOST_SCREEN_SHOTS naming a folder, the checked frames are written there as PNGs.
class PhoneScreen : public ::testing::TestWithParam<int> {
protected:
    static constexpr float kDt = 1.0f / 30;

    void Open(int level, std::vector<std::pair<std::string, int>> extra = {}) {
        {
            auto seed = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
            std::vector<std::pair<std::string, int>> keys{{"BuildMine", 1},    {"currentResourceBuildMine", 6},
                                                          {"BuildBarracks", 1}, {"currentResourceBuildBarracks", 10},
                                                          {"CurrentBuild", 2},  {"NumberWave", level}};
            keys.insert(keys.end(), extra.begin(), extra.end());
            for (const auto& [key, value] : keys) seed->prefs.SetInt(key, value);
        }
        world = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
        const std::string problem = surface.Open(*world, 540, 960);
        if (!problem.empty()) GTEST_SKIP() << "no EGL display can be made here: " << problem;
        world->renderer = nullptr;  // drawn only when checked
        scene().Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
        ASSERT_TRUE(PassFirstStart(scene()));
        wave = scene().FindFirst<WaveController>();
        hero = scene().FindFirst<PlayerController>();
        ASSERT_NE(wave, nullptr);
        ASSERT_NE(hero, nullptr);
    }
    Scene& scene() { return world->scene(); }
    void Seconds(float s) { Step(scene(), static_cast<int>(s / kDt + 0.5f), kDt); }
    // One frame drawn for real, then measured.
    ::testing::AssertionResult DrawnFrameHolds(const std::string& shot) {
        world->renderer = &surface.renderer();
        Step(scene(), 1, kDt);
        world->renderer = nullptr;
        if (const char* folder = std::getenv("OUTPOST_SCREEN_SHOTS"))
            WritePng(std::filesystem::path(folder) / (shot + ".png"), surface.Pixels());
        auto r = ScreenChecks{scene()}.All();
        if (!r) r << " (frame " << shot << ")";
        return r;
    }
    bool Shown(const std::string& path) {
        const SceneObject* o = scene().Find(path);
        return o && o->ActiveInHierarchy();
    }

        TempDir dir;
    std::unique_ptr<World> world;
    OffscreenSurface surface;
    WaveController* wave = nullptr;
    PlayerController* hero = nullptr;
};

// The level's start, the wave timer with its backup offer, and the fight after the march: at
// the first level and at the tenth, whose enemy base is the largest.
TEST_P(PhoneScreen, BattleFramesKeepLabelsOffTheHudOneWindowAndReadableTexts) {
    const int level = GetParam();
    Open(level);
    if (!world) return;
        const std::string name = "level" + std::to_string(level);
    EXPECT_TRUE(DrawnFrameHolds(name + "-start"));
    hero->EnableWeapons();  // the hero's own health bar is up in a fight
        for (int i = 0; i < 8; ++i) {
        Seconds(4.5f);
        EXPECT_TRUE(DrawnFrameHolds(name + "-" + std::to_string(i)));
    }
    // Out on the field, where the armies meet, as a player who walks into the fight sees it.
    hero->object().transform.SetPosition({0, 0, 50});
    hero->DamageResistance(1e9f);
    for (int i = 0; i < 3; ++i) {
        Seconds(1.5f);
        EXPECT_TRUE(DrawnFrameHolds(name + "-field-" + std::to_string(i)));
    }
}
INSTANTIATE_TEST_SUITE_P(Levels, PhoneScreen, ::testing::Values(1, 10));

class PhoneScreenAtLevelOne : public PhoneScreen {};

// The reading aids at their strongest (text at 150 %, the colour-blind marks) at level 10, seen
// from the open ground before the enemy base: the marks are under the enemy's units, none under
// the player's, and every frame still passes the checks with the larger texts.
TEST_F(PhoneScreenAtLevelOne, LargestTextAndColourBlindMarksKeepTheScreenReadable) {
    Open(10, {{"TextSize", 150}, {"ColorBlindMode", 1}});
    if (!world) return;
    EXPECT_FLOAT_EQ(UiSystem::Of(scene())->TextScale(), 1.5f);
    EXPECT_TRUE(DrawnFrameHolds("large-text-start"));
    Seconds(34);
    hero->object().transform.SetPosition({0, 0, 52});
    hero->DamageResistance(1e9f);  // it only looks
    Seconds(1);
    EXPECT_TRUE(DrawnFrameHolds("colour-blind-marks"));
    int enemies = 0, players = 0;
    for (BotController* unit : scene().FindAll<BotController>()) {
        const SideMark* mark = unit->object().GetComponent<SideMark>();
        if (unit->_typeBot == TypeBot::Enemy) {
            ++enemies;
            EXPECT_TRUE(mark && mark->IsMarkShown()) << unit->object().Path();
        } else {
            ++players;
            EXPECT_EQ(mark, nullptr) << unit->object().Path();
        }
    }
    EXPECT_GT(enemies, 0);
    EXPECT_GT(players, 0);
}

// The hero walks behind the barracks, where the barracks' health bar hangs over it on the
// screen: the bar gives way to the hero. With the hero's room switched off the same frame has
// the bar over the hero, which the check sees.
TEST_F(PhoneScreenAtLevelOne, ABuildingsHealthBarGivesWayToTheHero) {
    Open(1);
    if (!world) return;
    hero->object().transform.SetPosition({4.5f, 0, 8.5f});  // just north of the barracks at (4.5, 3)
    Seconds(0.5f);
    EXPECT_TRUE(DrawnFrameHolds("behind-barracks"));
    auto* room = scene().Find("Hero/ClearSpace")->GetComponent<Canvas>();
    ASSERT_NE(room, nullptr);
    room->keepClear = false;
    world->renderer = &surface.renderer();
    Step(scene(), 1, kDt);
    world->renderer = nullptr;
    EXPECT_FALSE(ScreenChecks{scene()}.BuildingLabelsOffTheHero());
}

// The hero falls while the backup offer is up: the lose window alone is on screen, the offer
// waits under it, and the marker is not drawn over it.
TEST_F(PhoneScreenAtLevelOne, HeroFallingUnderTheBackupOfferShowsTheLoseWindowAlone) {
    Open(1);
    if (!world) return;
    for (int i = 0; i < 40 * 30 && !Shown("CallForBackupWindow"); ++i) Step(scene(), 1, kDt);
    ASSERT_TRUE(Shown("CallForBackupWindow"));
    EXPECT_TRUE(DrawnFrameHolds("backup-offer"));
    hero->GetDamage(1000000);
    ASSERT_TRUE(hero->isDie);
    Seconds(2.2f);
    ASSERT_TRUE(Shown("LoseWindow"));
    EXPECT_TRUE(DrawnFrameHolds("lose"));
    EXPECT_EQ(ScreenChecks{scene()}.WindowsOnScreen(), std::vector<std::string>{"LoseWindow"});
}

// The enemy headquarters falls: the victory title and then the win window are drawn alone,
// without the marker over them.
TEST_F(PhoneScreenAtLevelOne, VictoryIsShownAloneWithoutTheMarker) {
    Open(1);
    if (!world) return;
    Seconds(1);
    scene().Find("EnemyBase/EnemyHeadquarters")->GetComponent<CompleteBuildingController>()->GetDamage(1000000);
    bool sawWin = false;
    for (int i = 0; i < 12; ++i) {
        Seconds(0.5f);
        EXPECT_TRUE(DrawnFrameHolds("win-" + std::to_string(i)));
        sawWin = sawWin || Shown("WinWindow") || Shown("WinNotification");
    }
    EXPECT_TRUE(sawWin);
}

}  // namespace
}  // namespace outpost::testing
