#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "TestWorld.h"
#include "buildings/BarracksController.h"
#include "hero/MovementPlayer.h"
#include "hero/PlayerController.h"
#include "level/WaveController.h"
#include "platform/ui/Text.h"

namespace outpost::testing {
namespace {

// The barracks of the authored base with what the scene binds to it: the tutorial window its
// site opens, the window at its door and that window's buttons.
class AuthoredBarracks : public ::testing::Test {
protected:
    void Start(const std::vector<std::pair<std::string, int>>& store) {
        {
            auto seed = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
            for (const auto& [key, value] : store) seed->prefs.SetInt(key, value);
        }
        world = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
        scene().Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
        ASSERT_TRUE(PassFirstStart(scene()));
        barracks = scene().Find("Base/Barracks")->GetComponent<BarracksController>();
        hero = scene().FindFirst<PlayerController>();
        ASSERT_NE(barracks, nullptr);
        ASSERT_NE(hero, nullptr);
    }
    Scene& scene() { return world->scene(); }
    bool Shown(const std::string& path) { return scene().Find(path)->ActiveSelf(); }
    std::string Text(const std::string& path) {
        return scene().Find(path)->GetComponent<outpost::Text>()->text;
    }
    void Click(const std::string& path) {
        scene().input.clicks.push_back(path);
        Step(scene(), 2);
    }
    void PutHeroAt(const Vec3& at) {
        hero->transform().SetPosition(at);
        Step(scene(), 30);  // the relay waits 0.2 s on the way in, 0.1 s on the way out
    }
    TempDir dir;
    std::unique_ptr<World> world;
    BarracksController* barracks = nullptr;
    PlayerController* hero = nullptr;
};

TEST_F(AuthoredBarracks, ItsSiteOpensTheBarracksOwnTutorialWindowWhichTheBarracksCloses) {
    // All ten pieces delivered, but the app closed before the site completed: it completes as
    // the level loads and opens its tutorial window.
    Start({{"BuildMine", 1},
           {"currentResourceBuildMine", 6},
           {"CurrentBuild", 1},
           {"BuildBarracks", 0},
           {"currentResourceBuildBarracks", 10}});
    auto* movement = scene().FindFirst<MovementPlayer>();
    Step(scene(), 1);
    ASSERT_TRUE(Shown("BarracksTutorial"));
    EXPECT_FALSE(Shown("TutorialWindow"));  // the mine's and the turret's
    EXPECT_EQ(barracks->tutorialWindow.Get(), scene().Find("BarracksTutorial"));
    EXPECT_FALSE(Shown("Canvas"));
    EXPECT_FALSE(movement->IsCanMove());
    EXPECT_FALSE(world->prefs.HasKey("FirstOpenBarracks"));

    Click("BarracksTutorial/Panel/OK");
    EXPECT_FALSE(Shown("BarracksTutorial"));
    EXPECT_EQ(world->prefs.GetInt("FirstOpenBarracks"), 1);
    EXPECT_TRUE(movement->IsCanMove());
    EXPECT_TRUE(Shown("Canvas"));
}

TEST_F(AuthoredBarracks, TheWindowOpensAtTheDoorAndItsButtonsReachTheBarracks) {
    Start({{"BuildMine", 1},
           {"currentResourceBuildMine", 6},
           {"BuildBarracks", 1},
           {"currentResourceBuildBarracks", 10},
           {"CurrentBuild", 2},
           {"FirstOpenBarracks", 1},
           {"Money", 100}});
    const Vec3 door = scene().Find("Base/Barracks/Zone")->transform.Position();
    const Vec3 away = hero->transform().Position();
    EXPECT_FALSE(Shown("BarracksWindow"));
    PutHeroAt(door);
    ASSERT_TRUE(Shown("BarracksWindow"));
    EXPECT_EQ(Text("BarracksWindow/Panel/Capacity"), "Total Number: 3");
    EXPECT_EQ(Text("BarracksWindow/Panel/Buy/Cost"), "40");

    Click("BarracksWindow/Panel/Buy");  // a soldier place for 40 coins
    EXPECT_EQ(hero->CurrentMoney(), 60);
    EXPECT_EQ(Text("BarracksWindow/Panel/Capacity"), "Total Number: 4");
    EXPECT_EQ(Text("BarracksWindow/Panel/Buy/Cost"), "60");
    EXPECT_EQ(Text("Base/Barracks/Label/Panel/Count"), "4");
    EXPECT_EQ(world->prefs.GetInt("CapacitySoldier"), 4);

    Click("BarracksWindow/Panel/Advert");  // asks for an advertisement
    EXPECT_TRUE(barracks->isClaimReward);

    Click("BarracksWindow/Panel/Close");
    EXPECT_FALSE(Shown("BarracksWindow"));
    EXPECT_FALSE(barracks->isClaimReward);
    PutHeroAt(away);
    EXPECT_FALSE(Shown("BarracksWindow"));
    PutHeroAt(door);  // back at the door, it opens again
    EXPECT_TRUE(Shown("BarracksWindow"));
}

TEST_F(AuthoredBarracks, EveryBarracksOfBothSidesIsSlowedByTheWave) {
    Start({{"BuildMine", 1},
           {"currentResourceBuildMine", 6},
           {"BuildBarracks", 1},
           {"currentResourceBuildBarracks", 10},
           {"CurrentBuild", 2}});
    auto* wave = scene().FindFirst<WaveController>();
    const auto all = scene().FindAll<BarracksController>(true);
    // The base's, the enemy's, and those of both sides that join at later levels.
    ASSERT_EQ(all.size(), wave->barracksControllers.size());
    ASSERT_GE(all.size(), 4u);
    for (BarracksController* b : all) {
        SCOPED_TRACE(b->object().Path());
        EXPECT_EQ(std::count(wave->barracksControllers.begin(), wave->barracksControllers.end(),
                             Ref<BarracksController>(b)),
                  1);
    }
    Step(scene(), 30 * 60 + 5);  // the timer runs out
    ASSERT_TRUE(wave->isStartWave);
    for (BarracksController* b : all) EXPECT_EQ(b->MultiplierCooldown(), 2) << b->object().Path();
}

}  // namespace
}  // namespace outpost::testing
