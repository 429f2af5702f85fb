#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "TestWorld.h"
#include "level/WaveController.h"

namespace outpost::testing {
namespace {

// The first level can be won by the army alone: a base with the mine and the first barracks
// bought up to its full money capacity sends its soldiers at every wave; they beat the first
// enemy base's defenders and take its headquarters, with no hand of the test on the fight.
TEST(LevelBalance, AFullFirstBarracksTakesTheFirstEnemyHeadquarters) {
    TempDir dir;
    {
        auto seed = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
        for (const auto& [key, value] : std::vector<std::pair<std::string, int>>{
                 {"PrivacyPolicy", 1}, {"ConfirmSkin", 1}, {"BuildMine", 1}, {"currentResourceBuildMine", 6},
                 {"BuildBarracks", 1}, {"currentResourceBuildBarracks", 10}, {"CurrentBuild", 2},
                 {"CapacitySoldier", 8}})
            seed->prefs.SetInt(key, value);
    }
    auto world = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
    Scene& scene = world->scene();
    scene.Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
    auto* wave = scene.FindFirst<WaveController>();
    ASSERT_NE(wave, nullptr);

    int seconds = 0;
    for (; seconds < 240 && wave->NumberWave() == 1; ++seconds) Step(scene, 60);
    EXPECT_EQ(wave->NumberWave(), 2) << "level 1 still stands after " << seconds << " s";
    EXPECT_EQ(world->prefs.GetInt("NumberWave"), 2);
    Step(scene, 4 * 60);  // the victory notice, then the win window
    EXPECT_TRUE(scene.Find("WinWindow")->ActiveSelf());
}

}  // namespace
}  // namespace outpost::testing
