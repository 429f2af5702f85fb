#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "TestWorld.h"
#include "buildings/HospitalController.h"
#include "buildings/MainBuildController.h"
#include "hero/PlayerController.h"
#include "monetisation/AdsController.h"
#include "platform/app/ScriptPlayer.h"
#include "platform/ui/Text.h"

namespace outpost::testing {
namespace {

// The authored level with the hospital built: the hero walks to its door and to the
// headquarters' by the touch joystick and pays at their windows by tapping their buttons.
class HealthBuildingsScenario : public ::testing::Test {
protected:
    void Start(const std::vector<std::pair<std::string, int>>& store) {
        world.reset();  // the previous run quits first: its store commits, its analytics are sent
        {
            auto seed = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
            for (const auto& [key, value] : store) seed->prefs.SetInt(key, value);
        }
        Restart();
    }
    void Restart() {
        world.reset();
        world = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
        scene().Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
        ASSERT_TRUE(PassFirstStart(scene()));
        hero = scene().FindFirst<PlayerController>();
        hospital = scene().Find("Base/Hospital")->GetComponent<HospitalController>();
        headquarters = scene().Find("Base/Headquarters")->GetComponent<MainBuildController>();
        ASSERT_NE(hero, nullptr);
        // In place of the turret's site, which shows the hospital's next in the guided order:
        // the hospital's site finds itself built and shows the hospital.
        scene().Find("Base/BuildHospital")->SetActive(true);
        Step(scene(), 1);
    }
    Scene& scene() { return world->scene(); }
    bool Shown(const std::string& path) {
        SceneObject* o = scene().Find(path);
        EXPECT_NE(o, nullptr) << path;
        return o && o->ActiveInHierarchy();
    }
    std::string TextOf(const std::string& path) { return scene().Find(path)->GetComponent<Text>()->text; }
    void Tap(const std::string& path) {
        scene().input.clicks.push_back(path);
        Step(scene(), 2);
    }
    // Holds a finger on the joystick pad, above any window over the lower screen, and drags
    // towards `target` until the hero stands within `near` metres of it; lets go, and waits
    // for the zone relays (0.2 s in, 0.1 s out).
    void WalkTo(const Vec3& target, float near = 0.3f) {
        DragTo(scene(), hero->transform(), target, near, 10, Vec2(540, 880));
        Step(scene(), 29);
    }
    Vec3 ZoneOf(const std::string& building) { return scene().Find(building + "/Zone")->transform.Position(); }
    int Prefs(const std::string& key) { return world->prefs.GetInt(key); }
    // The local ad network has a rewarded advertisement loaded, and its next one ends `outcome`.
    void NextAdOutcome(const char* outcome) {
        const std::string unit = AdsController::adUnitReward(*world);
        for (int frame = 0; frame < 10 * 60 && !world->ads->IsRewardedAdReady(unit); ++frame) Step(scene(), 1);
        ASSERT_TRUE(world->ads->IsRewardedAdReady(unit));
        world->AppState<ScriptHooks>().handlers.at("ad").Emit(nlohmann::json{{"ad", outcome}});
    }
    int HealingEffects() {
        int n = 0;
        for (SceneObject* o : scene().Roots()) n += o->name == "HealingEffect" && !o->IsDestroyed();
        return n;
    }

    TempDir dir;
    std::unique_ptr<World> world;
    PlayerController* hero = nullptr;
    HospitalController* hospital = nullptr;
    MainBuildController* headquarters = nullptr;
};

TEST_F(HealthBuildingsScenario, HealAndLevelAtTheHospitalThenLevelTheHeadquartersByTouch) {
    Start({{"BuildHospital", 1},
           {"currentResourceBuildHospital", 16},
           {"FirstOpenHospital", 1},
           {"FirstOpenHeadquarters", 1},
           // Raised before, by a level of the headquarters; the barracks is not standing now.
           {"HealthBarracks", 180},
           {"Money", 300}});
    ASSERT_TRUE(Shown("Base/Hospital"));
    EXPECT_EQ(Prefs("MainBuildActivate"), 1);
    EXPECT_EQ(Prefs("LevelHospital"), 1);
    EXPECT_EQ(Prefs("CostHospitalLeveling"), 60);
    EXPECT_EQ(Prefs("LevelMainBuild"), 1);
    EXPECT_EQ(Prefs("CostMainBuildLeveling"), 80);

    WalkTo(ZoneOf("Base/Hospital"));
    ASSERT_TRUE(Shown("HospitalWindow"));
    EXPECT_EQ(TextOf("HospitalWindow/Panel/Level"), "Level 1");
    EXPECT_EQ(TextOf("HospitalWindow/Panel/LevelUp/Price/Cost"), "60");
    EXPECT_TRUE(Shown("HospitalWindow/Panel/LevelUp/Price"));
    EXPECT_FALSE(Shown("HospitalWindow/Panel/LevelUp/Advert"));

    Tap("HospitalWindow/Panel/Heal");  // unhurt: the price stays in the wallet
    EXPECT_EQ(hero->CurrentMoney(), 300);
    EXPECT_EQ(HealingEffects(), 0);
    hero->GetDamage(45);
    Tap("HospitalWindow/Panel/Heal");
    EXPECT_EQ(hero->healthPoints, 100);
    EXPECT_EQ(hero->CurrentMoney(), 270);
    EXPECT_EQ(Prefs("Money"), 270);
    EXPECT_EQ(HealingEffects(), 1);

    Tap("HospitalWindow/Panel/LevelUp");  // 60 coins
    Tap("HospitalWindow/Panel/LevelUp");  // 100 coins
    EXPECT_EQ(hero->CurrentMoney(), 110);
    EXPECT_EQ(hero->health, 140);
    EXPECT_EQ(hero->healthPoints, 140);
    EXPECT_EQ(Prefs("Health"), 140);
    EXPECT_EQ(Prefs("LevelHospital"), 3);
    EXPECT_EQ(Prefs("CostHospitalLeveling"), 140);
    EXPECT_EQ(TextOf("HospitalWindow/Panel/Level"), "Level 3");
    // 110 coins are short of 140: the advertisement face.
    EXPECT_FALSE(Shown("HospitalWindow/Panel/LevelUp/Price"));
    EXPECT_TRUE(Shown("HospitalWindow/Panel/LevelUp/Advert"));
    NextAdOutcome("reward");
    Tap("HospitalWindow/Panel/LevelUp");
    EXPECT_TRUE(hospital->isClaimReward);
    Step(scene(), 6 * 60);  // the advertisement's countdown, then the poll
    EXPECT_FALSE(hospital->isClaimReward);
    EXPECT_EQ(hero->CurrentMoney(), 110);
    EXPECT_EQ(hero->health, 160);
    EXPECT_EQ(Prefs("Health"), 160);
    EXPECT_EQ(Prefs("LevelHospital"), 4);
    EXPECT_EQ(Prefs("CostHospitalLeveling"), 140);

    Tap("HospitalWindow/Panel/Close");
    EXPECT_FALSE(Shown("HospitalWindow"));
    EXPECT_TRUE(Shown("Hero/Body/ArmR/Pickaxe"));
    EXPECT_FALSE(Shown("Hero/Body/ArmR/Gun"));

    WalkTo(ZoneOf("Base/Headquarters"));
    ASSERT_TRUE(Shown("HeadquartersWindow"));
    EXPECT_EQ(TextOf("HeadquartersWindow/Panel/Level"), "Level 1");
    EXPECT_EQ(TextOf("HeadquartersWindow/Panel/Upgrade/Price/Cost"), "80");
    // Every building of the base, each by its path; only the hospital stands. What each is to
    // be raised from: its scene health, the barracks' the one it saved.
    std::vector<std::pair<std::string, int>> before;
    for (const auto& b : headquarters->completeBuildingControllers) {
        ASSERT_TRUE(b);
        const std::string name = b->object().name;
        before.emplace_back(name, name == "Barracks" ? 180 : b->Health());
    }
    EXPECT_EQ(before.size(), 6u);
    EXPECT_EQ(before.front().first, "Mine");
    EXPECT_EQ(before.back().first, "Hospital");
    Tap("HeadquartersWindow/Panel/Upgrade");
    EXPECT_EQ(hero->CurrentMoney(), 30);
    EXPECT_EQ(Prefs("Money"), 30);
    EXPECT_EQ(Prefs("LevelMainBuild"), 2);
    EXPECT_EQ(Prefs("CostMainBuildLeveling"), 140);
    EXPECT_EQ(TextOf("HeadquartersWindow/Panel/Level"), "Level 2");
    for (const auto& [name, health] : before) EXPECT_EQ(Prefs("Health" + name), health + 50) << name;
    EXPECT_EQ(Prefs("HealthBarracks"), 230);  // from its saved health, though it is not standing
    EXPECT_EQ(Prefs("HealthHospital"), 200);
    EXPECT_EQ(hospital->HealthPoints(), 200);
    EXPECT_EQ(TextOf("Base/Hospital/HealthCanvas/Bar/Text"), "200");

    // Walking away closes the window through the gateway's interstitial.
    WalkTo(hero->transform().Position() + Vec3(6, 0, -4), 0.5f);
    EXPECT_FALSE(Shown("HeadquartersWindow"));

    // The next run reads it all back.
    Restart();
    EXPECT_EQ(hospital->currentLevel, 4);
    EXPECT_EQ(hospital->currentCostHealthUp, 140);
    EXPECT_EQ(headquarters->currentLevel, 2);
    EXPECT_EQ(hero->health, 160);
    EXPECT_EQ(hospital->Health(), 200);
    EXPECT_EQ(Prefs("MainBuildActivate"), 1);

    world.reset();
    std::vector<std::string> levelings, rewarded;
    std::ifstream in(dir / "data" / "analytics.jsonl");
    for (std::string line; std::getline(in, line);) {
        const auto j = nlohmann::json::parse(line);
        if (j["event"] == "leveling") levelings.push_back(j["params"]["leveling_name"].get<std::string>());
        if (j["event"].get<std::string>().rfind("video_ads_", 0) == 0 && j["params"]["ad_type"] == "rewarded")
            rewarded.push_back(j["event"].get<std::string>() + " " + j["params"]["placement"].get<std::string>() + " " +
                               j["params"]["result"].get<std::string>());
    }
    EXPECT_EQ(levelings, (std::vector<std::string>{"increase_hp", "increase_hp", "increase_hp", "town_hall"}));
    // The load after the show reports under the placement of the latest request.
    EXPECT_EQ(rewarded, (std::vector<std::string>{"video_ads_available increase_hp success",
                                                  "video_ads_watch increase_hp watched",
                                                  "video_ads_started increase_hp start"}));
}

TEST_F(HealthBuildingsScenario, TheFinishedHospitalExplainsItselfAndItsDoorThenOpensTheWindow) {
    // Every piece delivered, but the app closed before the site completed: it completes as
    // its site is shown and opens the hospital's own tutorial window.
    Start({{"BuildHospital", 0}, {"currentResourceBuildHospital", 16}});
    ASSERT_TRUE(Shown("HospitalTutorial"));
    EXPECT_TRUE(Shown("Base/Hospital"));
    EXPECT_EQ(Prefs("BuildHospital"), 1);
    EXPECT_FALSE(Shown("Canvas"));
    Tap("HospitalTutorial/Panel/OK");
    EXPECT_FALSE(Shown("HospitalTutorial"));
    EXPECT_TRUE(Shown("Canvas"));
    EXPECT_EQ(Prefs("FirstOpenHospital"), 1);
    WalkTo(ZoneOf("Base/Hospital"));
    EXPECT_TRUE(Shown("HospitalWindow"));
}

}  // namespace
}  // namespace outpost::testing
