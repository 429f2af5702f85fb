#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "TestWorld.h"
#include "level/WaveController.h"
#include "platform/ui/Text.h"
#include "units/BotController.h"

namespace outpost::testing {
namespace {

// The battle of the authored level, from a store in which the mine and the barracks are built
// (as a player who got that far leaves it): the barracks starts the wave timer as the level
// loads, trains its soldiers, and after 30 s both armies march and fight on the field.
class Battle : public ::testing::Test {
protected:
    static constexpr float kDt = 1.0f / 60;

    void SetUp() override {
        {
            auto seed = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
            for (const auto& [key, value] :
                 std::vector<std::pair<std::string, int>>{{"PrivacyPolicy", 1}, {"ConfirmSkin", 1}, {"BuildMine", 1},
                                                          {"currentResourceBuildMine", 6},
                                                          {"BuildBarracks", 1},
                                                          {"currentResourceBuildBarracks", 10},
                                                          {"CurrentBuild", 2}})
                seed->prefs.SetInt(key, value);
        }  // the store commits as the world goes
        world = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
        scene().Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
        wave = scene().FindFirst<WaveController>();
        ASSERT_NE(wave, nullptr);
    }
    Scene& scene() { return world->scene(); }
    void Frame() {
        scene().Frame(kDt);
        ++frames;
        time = frames * kDt;
        for (BotController* unit : scene().FindAll<BotController>(true)) {
            if (!unit->IsDie()) continue;
            if (std::find(dead.begin(), dead.end(), Ref<BotController>(unit)) != dead.end()) continue;
            dead.emplace_back(unit);
            (unit->_typeBot == TypeBot::Player ? playerDeaths : enemyDeaths)++;
            if (dead.size() == 1) firstDeathAt = unit->transform().Position();
        }
    }
    std::string Text(const std::string& path) {
        return scene().Find(path)->GetComponent<outpost::Text>()->text;
    }

    static int Count(const std::vector<Ref<BotController>>& registry, const BotController* unit) {
        return static_cast<int>(std::count_if(registry.begin(), registry.end(),
                                              [&](const Ref<BotController>& r) { return r.Get() == unit; }));
    }

    // No registry lists a unit that is dead or gone, and every live unit that has started is
    // listed where its state says: once among all units of its side, once among the active
    // units (and the active player units) when it has taken up its post, nowhere else.
    ::testing::AssertionResult RegistriesAgreeWithTheUnits() {
        const std::pair<const char*, const std::vector<Ref<BotController>>*> registries[] = {
            {"allEnemyUnits", &wave->allEnemyUnits},
            {"allPlayerUnits", &wave->allPlayerUnits},
            {"activeUnits", &wave->activeUnits},
            {"activePlayerUnits", &wave->activePlayerUnits},
            {"attackPlayerUnits", &wave->attackPlayerUnits}};
        for (const auto& [name, list] : registries)
            for (const Ref<BotController>& r : *list) {
                if (!r) return ::testing::AssertionFailure() << name << " lists a unit that is gone";
                if (r->IsDie())
                    return ::testing::AssertionFailure() << name << " lists the dead " << r->object().Path();
            }
        for (BotController* unit : scene().FindAll<BotController>(true)) {
            if (unit->IsDie() || !unit->IsStarted()) continue;
            const bool player = unit->_typeBot == TypeBot::Player;
            const std::string who = unit->object().Path();
            if (Count(player ? wave->allPlayerUnits : wave->allEnemyUnits, unit) != 1)
                return ::testing::AssertionFailure()
                       << who << " is not listed once among all units of its side";
            if (Count(player ? wave->allEnemyUnits : wave->allPlayerUnits, unit) != 0)
                return ::testing::AssertionFailure() << who << " is listed with the other side";
            const int active = unit->isAddActiveUnit ? 1 : 0;
            if (Count(wave->activeUnits, unit) != active)
                return ::testing::AssertionFailure()
                       << who << " is listed " << Count(wave->activeUnits, unit)
                       << " times among the active units, its state says " << active;
            if (Count(wave->activePlayerUnits, unit) != (player ? active : 0))
                return ::testing::AssertionFailure()
                       << who << " is wrongly listed among the active player units";
            if (Count(wave->attackPlayerUnits, unit) > 0 && !(player && active))
                return ::testing::AssertionFailure() << who << " attacks without being an active player unit";
        }
        return ::testing::AssertionSuccess();
    }

    TempDir dir;
    std::unique_ptr<World> world;
    WaveController* wave = nullptr;
    int frames = 0;
    float time = 0;
    std::vector<Ref<BotController>> dead;
    int playerDeaths = 0;
    int enemyDeaths = 0;
    Vec3 firstDeathAt{0};
};

TEST_F(Battle, TheTimerRunsOutTheArmiesMeetOnTheFieldAndTheRegistriesFollowEveryDeath) {
    // The barracks, enabled as the level loads, has started the timer and shows the wave panel.
    EXPECT_TRUE(wave->isStartTimer);
    EXPECT_TRUE(scene().Find("Canvas/Top/WavePanel")->ActiveSelf());
    EXPECT_FALSE(scene().Find("Fence")->ActiveSelf());
    for (int i = 0; i < 60; ++i) Frame();
    EXPECT_EQ(Text("Canvas/Top/TimerText"), "Next Wave 29.0");

    // Before the wave: the soldiers have come out and stand on their spots, as do the enemy's.
    while (!wave->isStartWave && time < 31) Frame();
    ASSERT_TRUE(wave->isStartWave);
    EXPECT_NEAR(time, 30, 0.05);
    EXPECT_EQ(playerDeaths + enemyDeaths, 0);
    ASSERT_EQ(wave->allPlayerUnits.size(), 3u);  // the barracks' three places
    EXPECT_EQ(wave->activePlayerUnits.size(), 3u);
    EXPECT_EQ(wave->attackPlayerUnits.size(), 3u);  // all sent out
    EXPECT_FALSE(wave->allEnemyUnits.empty());
    EXPECT_TRUE(RegistriesAgreeWithTheUnits());
    EXPECT_TRUE(scene().Find("Canvas/WaveBanner")->ActiveSelf());

    // The fight, checked twice a second until both sides have lost units.
    while ((playerDeaths == 0 || enemyDeaths == 0) && time < 240) {
        Frame();
        if (frames % 30 == 0) {
            ASSERT_TRUE(RegistriesAgreeWithTheUnits()) << "at " << time << " s";
        }
    }
    EXPECT_GE(playerDeaths, 1);
    EXPECT_GE(enemyDeaths, 1);
    // The armies meet on the open field between the fence and the enemy base.
    EXPECT_GT(firstDeathAt.z, 33);
    EXPECT_LT(firstDeathAt.z, 70);
    // The fallen are removed after five seconds; nothing is left listed of them meanwhile or after.
    for (int i = 0; i < 6 * 60; ++i) {
        Frame();
        if (i % 30 == 0) {
            ASSERT_TRUE(RegistriesAgreeWithTheUnits()) << "at " << time << " s";
        }
    }
    EXPECT_TRUE(RegistriesAgreeWithTheUnits());
    EXPECT_GE(static_cast<int>(
                  std::count_if(dead.begin(), dead.end(), [](const Ref<BotController>& r) { return !r; })),
              1);
}

// The kill volume stretches across the whole field and reaches the units of both sides, whose
// bodies meet few layers. (A timer started with a break keeps it up for the break.)
TEST(BattleField, TheKillVolumeAcrossTheFenceLineHitsUnitsOfBothSides) {
    auto world = MakeWorld();
    Scene& scene = world->scene();
    scene.Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
    auto* wave = scene.FindFirst<WaveController>();
    std::vector<Ref<BotController>> units;
    for (const auto& [file, at] :
         std::vector<std::pair<std::string, Vec3>>{{"templates/units/enemy_soldier.json", {-55, 0, 33}},
                                                   {"templates/units/player_soldier.json", {55, 0, 33}}}) {
        SceneObject* copy =
            scene.Instantiate(Template{file, &world->templates.Get(file)}, at, Quat(1, 0, 0, 0), nullptr);
        units.emplace_back(copy->GetComponent<BotController>());
        units.back()->SetParametrs(nullptr, scene.Find("Base/Headquarters"),
                                   scene.Find("EnemyBase/EnemyHeadquarters"), scene.Find("Base/MarchPoint"),
                                   wave);
    }
    Step(scene, 5);
    for (const auto& unit : units) ASSERT_FALSE(unit->IsDie());
    wave->StartTimerWave(true, 0.5f);
    ASSERT_TRUE(scene.Find("KillVolume")->ActiveSelf());
    Step(scene, 5);
    for (const auto& unit : units) {
        ASSERT_TRUE(unit);
        EXPECT_TRUE(unit->IsDie()) << unit->object().Path();
    }
}

}  // namespace
}  // namespace outpost::testing
