#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include <glm/geometric.hpp>

#include "TestWorld.h"
#include "buildings/CompleteBuildingController.h"
#include "construction/BombController.h"
#include "construction/BuildController.h"
#include "hero/MovementPlayer.h"
#include "hero/PlayerController.h"
#include "level/WaveController.h"
#include "monetisation/MonetisationFakes.h"
#include "platform/physics/Collider.h"
#include "platform/ui/Text.h"
#include "presentation/OffscreenMarker.h"
#include "units/BotController.h"

namespace outpost::testing {
namespace {

// The landmines of the authored level, played from a store at level 7: the mine and the first
// barracks stand (so wave timers run), the hero carries eight pieces. The hero lays the bomb
// before the headquarters' door by touch, the first enemy wave walks onto it, and the bomb
// comes back as a site to be built again after the next win and after a restart.
class BombsScenario : public ::testing::Test {
protected:
    static constexpr float kDt = 1.0f / 60;

    // A run of the game on this test's store, with `stored` written before the scene loads.
    void Start(const std::map<std::string, int>& stored = {}) {
        world.reset();  // the previous run quits first: its store commits
        world = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
        InstallRecordingAnalytics(*world);
        for (const auto& [key, value] : stored) world->prefs.SetInt(key, value);
        scene().Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
        hero = scene().FindFirst<PlayerController>();
        wave = scene().FindFirst<WaveController>();
        ASSERT_NE(hero, nullptr);
        ASSERT_NE(wave, nullptr);
        Step(scene(), 1, kDt);
    }
    Scene& scene() { return world->scene(); }
    Prefs& prefs() { return world->prefs; }
    bool Shown(const std::string& path) { return scene().Find(path)->ActiveInHierarchy(); }
    void Seconds(float s) { Step(scene(), static_cast<int>(s / kDt + 0.5f), kDt); }
    void WalkTo(const Vec3& target, float near, float seconds = 12) {
        DragTo(scene(), hero->transform(), target, near, seconds);
    }
    Vec3 At(const std::string& path) { return scene().Find(path)->transform.Position(); }
    void Click(const std::string& path) {
        scene().input.clicks.push_back(path);
        Step(scene(), 2, kDt);
    }
    std::string Counter(const std::string& site) {
        return scene().Find("Minefield/" + site + "/Counter/Panel/Text")->GetComponent<Text>()->text;
    }
    // From the yard to the first bomb site: west below the mine's pallet, then north between the
    // mine and the headquarters, clear of both and of the pallet's zone (which would open the
    // mine's window over the joystick).
    void WalkToTheBombSite() {
        WalkTo(Vec3(-7.9f, 0, -3.1f), 0.3f);
        WalkTo(Vec3(-7.9f, 0, 8), 0.3f);
        WalkTo(At("Minefield/BuildBomb1"), 0.4f);
    }

    TempDir dir;
    std::unique_ptr<World> world;
    PlayerController* hero = nullptr;
    WaveController* wave = nullptr;
};

TEST_F(BombsScenario, TheHeroLaysABombTheEnemyWalksOntoItAndItsSiteComesBackToBeBuiltAgain) {
    Start({{"NumberWave", 7}, {"BuildMine", 1}, {"BuildBarracks", 1}, {"Resources", 8}});
    ASSERT_TRUE(PassFirstStart(scene()));

    // --- level 7: the player's bomb sites and the enemy's bombs stand from the start ---
    for (const char* site : {"BuildBomb1", "BuildBomb2", "BuildBomb3"}) {
        EXPECT_TRUE(Shown(std::string("Minefield/") + site)) << site;
        EXPECT_EQ(Counter(site), "0/4") << site;
    }
    for (const char* bomb : {"Bomb1", "Bomb2", "Bomb3"}) EXPECT_FALSE(Shown(std::string("Minefield/") + bomb)) << bomb;
    for (const char* bomb : {"EnemyBomb1", "EnemyBomb2", "EnemyBomb3"}) EXPECT_TRUE(Shown(std::string("Minefield/") + bomb)) << bomb;
    // The first one is part of the guided order.
    const auto& sites = hero->BuildControllers();
    ASSERT_FALSE(sites.empty());
    EXPECT_EQ(&sites.back()->object(), scene().Find("Minefield/BuildBomb1"));
    ASSERT_TRUE(wave->isStartTimer) << "the barracks in service runs the wave timer";

    // --- the hero lays the first bomb by handing over four pieces; the tutorial opens ---
    WalkToTheBombSite();
    Seconds(0.6f);
    EXPECT_EQ(hero->CurrentResource(), 4);
    EXPECT_FALSE(Shown("Minefield/BuildBomb1"));
    ASSERT_TRUE(Shown("Minefield/Bomb1"));
    EXPECT_EQ(prefs().GetInt("BuildBomb1"), 1);
    EXPECT_EQ(prefs().GetInt("FirstOpenBomb"), 1);
    ASSERT_TRUE(Shown("BombTutorialWindow/Window"));
    EXPECT_FALSE(Shown("Canvas"));
    auto* movement = scene().FindFirst<MovementPlayer>();
    EXPECT_FALSE(movement->IsCanMove());
    Click("BombTutorialWindow/Window/Close");
    EXPECT_FALSE(Shown("BombTutorialWindow/Window"));
    EXPECT_TRUE(Shown("Canvas"));
    EXPECT_TRUE(movement->IsCanMove());

    // --- the test's hand puts the hero out of harm's way, far behind the base and the
    // exoskeleton's round, while the first wave comes: an enemy steps on the bomb ---
    hero->transform().SetPosition(Vec3(30, 0, -30));
    auto* bomb = scene().Find("Minefield/Bomb1")->GetComponent<BombController>();
    std::map<const BotController*, int> healthBefore;
    bool wentOff = false;
    for (int frame = 0; frame < 120 * 60 && !wentOff; ++frame) {
        healthBefore.clear();
        for (const Ref<Collider>& c : bomb->hitColliders)
            if (c)
                if (const auto* unit = c->object().GetComponentInParent<BotController>()) healthBefore[unit] = unit->health;
        Step(scene(), 1, kDt);
        wentOff = bomb->IsDetonateBomb();
    }
    ASSERT_TRUE(wentOff) << "no enemy walked onto the bomb";
    EXPECT_TRUE(wave->isStartWave);
    EXPECT_FALSE(Shown("Minefield/Bomb1"));
    ASSERT_FALSE(healthBefore.empty());
    bool onTheBomb = false;
    for (const auto& [unit, health] : healthBefore) {
        EXPECT_EQ(unit->_typeBot, TypeBot::Enemy) << "the player's bomb hurts only the enemy";
        EXPECT_TRUE(health - unit->health >= bomb->damage || unit->isDie) << unit->object().Path();
        const Vec3 d = unit->transform().Position() - bomb->transform().Position();
        onTheBomb = onTheBomb || glm::length(Vec2(d.x, d.z)) < 2.0f;
    }
    EXPECT_TRUE(onTheBomb) << "the blast came from a unit on the bomb";
    EXPECT_EQ(prefs().GetInt("BuildBomb1"), 2);
    EXPECT_EQ(prefs().GetInt("currentResourceBuildBomb1"), 0);
    EXPECT_FALSE(Shown("Minefield/BuildBomb1")) << "the site comes back with the bombs, not at once";

    // --- the next win shows the site again, to be built from nothing; building it again opens
    // no tutorial and lays an armed bomb ---
    scene().Find("EnemyBase/EnemyHeadquarters")->GetComponent<CompleteBuildingController>()->GetDamage(1000000);
    EXPECT_EQ(prefs().GetInt("NumberWave"), 8);
    ASSERT_TRUE(Shown("Minefield/BuildBomb1"));
    EXPECT_FALSE(Shown("Minefield/Bomb1"));
    EXPECT_EQ(Counter("BuildBomb1"), "0/4");
    Seconds(3.2f);
    ASSERT_TRUE(Shown("WinWindow"));
    Click("WinWindow/Panel/Close");
    ASSERT_FALSE(Shown("WinWindow"));
    hero->transform().SetPosition(Vec3(0, 0, -3));
    WalkToTheBombSite();
    Seconds(0.6f);
    EXPECT_EQ(hero->CurrentResource(), 0);
    ASSERT_TRUE(Shown("Minefield/Bomb1"));
    EXPECT_FALSE(bomb->IsDetonateBomb());
    EXPECT_FALSE(Shown("BombTutorialWindow/Window"));
    EXPECT_EQ(prefs().GetInt("BuildBomb1"), 1);

    // --- it goes off again; a restart brings the site back in state 2 with nothing delivered ---
    bomb->DetonateBomb();
    Step(scene(), 1, kDt);
    EXPECT_EQ(prefs().GetInt("BuildBomb1"), 2);
    Start();
    EXPECT_EQ(prefs().GetInt("NumberWave"), 8);
    EXPECT_TRUE(Shown("Minefield/BuildBomb1"));
    EXPECT_FALSE(Shown("Minefield/Bomb1"));
    EXPECT_EQ(prefs().GetInt("BuildBomb1"), 2);
    EXPECT_EQ(Counter("BuildBomb1"), "0/4");
}

// Level 6 unlocks the Hummer factory (docs/levels.md); once it is built the guidance leads on
// to the first bomb site, which the factory's site shows, at once and after a restart.
TEST_F(BombsScenario, TheHummerFactoryLeadsTheGuidanceOnToTheFirstBombSite) {
    // The authored six sites and the barracks sites of levels 2 to 6: the Hummer factory's is
    // the guided one, and the hero carries what a bomb needs.
    // The mine's first stock was collected long ago, and the first barracks has been in service
    // before (its places are saved), so its start leaves the guidance on.
    Start({{"NumberWave", 6}, {"IsActiveWave", 1}, {"BuildMine", 1}, {"MainBuildActivate", 0},
           {"BuildBarracks", 1}, {"TutorialEnd", 0},
           {"CapacitySoldier", 3}, {"CapacitySoldierAD", 0}, {"CostSoldier", 40}, {"CurrentBuild", 10},
           {"Resources", 4}});
    ASSERT_TRUE(PassFirstStart(scene()));
    auto names = [&] {
        std::vector<std::string> out;
        for (const auto& s : hero->BuildControllers()) out.push_back(s ? s->object().name : "<gone>");
        return out;
    };
    ASSERT_EQ(names().size(), 11u);
    ASSERT_EQ(names()[10], "BuildHummerFactory");
    EXPECT_FALSE(Shown("Minefield/BuildBomb1")) << "no bombs before level 7";

    auto* site = scene().Find("Base/BuildHummerFactory")->GetComponent<BuildController>();
    for (int i = 0; i < site->neededResource; ++i) site->GetResource();
    Seconds(2.1f);
    ASSERT_TRUE(Shown("Base/HummerFactory"));
    ASSERT_EQ(names().size(), 12u);
    EXPECT_EQ(names()[11], "BuildBomb1");
    EXPECT_EQ(hero->CurrentBuild(), 11);
    EXPECT_TRUE(Shown("Minefield/BuildBomb1"));
    EXPECT_FALSE(Shown("Minefield/BuildBomb2")) << "only the guided one comes before level 7";
    ASSERT_TRUE(Shown("TutorialWindow"));
    Click("TutorialWindow/Panel/OK");
    auto* marker = scene().Find("OffscreenMarker")->GetComponent<OffscreenMarker>();
    ASSERT_NE(marker, nullptr);
    EXPECT_TRUE(marker->object().ActiveSelf());
    ASSERT_FALSE(marker->TrackedObjects().empty());
    EXPECT_EQ(marker->TrackedObjects().back().Get(), scene().Find("Minefield/BuildBomb1"));

    Start();
    EXPECT_EQ(names().size(), 12u);
    EXPECT_EQ(names().back(), "BuildBomb1");
    EXPECT_EQ(hero->CurrentBuild(), 11);
    EXPECT_TRUE(Shown("Minefield/BuildBomb1"));
}

// What the level controller's lists hold: the player's bomb sites, each laying a bomb of the
// player's that names it back; the enemy's bombs, laid without a site (a bomb with a site of its
// own comes with that site's state). Nothing of it stands before level 7.
TEST_F(BombsScenario, TheBombListsHoldThePlayersSitesAndTheEnemysBombs) {
    Start();
    ASSERT_TRUE(PassFirstStart(scene()));
    ASSERT_EQ(wave->buildControllersBomb.size(), 3u);
    for (const Ref<SceneObject>& entry : wave->buildControllersBomb) {
        ASSERT_TRUE(entry);
        SCOPED_TRACE(entry->Path());
        EXPECT_FALSE(entry->ActiveSelf());
        auto* site = entry->GetComponent<BuildController>();
        ASSERT_NE(site, nullptr);
        EXPECT_TRUE(site->isBomb);
        EXPECT_EQ(site->tutorialWindow.Get(), scene().Find("BombTutorialWindow/Window"));
        ASSERT_TRUE(site->completeBuilding);
        auto* bomb = site->completeBuilding->GetComponent<BombController>();
        ASSERT_NE(bomb, nullptr);
        EXPECT_FALSE(site->completeBuilding->ActiveSelf());
        EXPECT_EQ(bomb->_typeBot, TypeBot::Player);
        EXPECT_EQ(bomb->buildController.Get(), site) << "its blast would not send the site back to be built";
        EXPECT_TRUE(bomb->explosion);
        EXPECT_GT(bomb->damage, 0);
    }
    ASSERT_EQ(wave->bombControllers.size(), 3u);
    for (const Ref<BombController>& bomb : wave->bombControllers) {
        ASSERT_TRUE(bomb);
        SCOPED_TRACE(bomb->object().Path());
        EXPECT_FALSE(bomb->object().ActiveSelf());
        EXPECT_EQ(bomb->_typeBot, TypeBot::Enemy);
        EXPECT_FALSE(bomb->buildController);
        // On the player's army's way north, well past the base and short of the enemy's.
        const Vec3 at = bomb->transform().Position();
        EXPECT_TRUE(at.z > 35 && at.z < 60) << at.z;
    }
    // The Hummer factory's site names the guided one.
    auto* hummer = scene().Find("Base/BuildHummerFactory")->GetComponent<BuildController>();
    ASSERT_TRUE(hummer->tutorialBomb);
    EXPECT_TRUE(hummer->tutorialBomb->isTutorialBomb);
    EXPECT_EQ(&hummer->tutorialBomb->object(), wave->buildControllersBomb.front().Get());
}

}  // namespace
}  // namespace outpost::testing

