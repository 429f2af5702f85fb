#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../buildings/BuildingScene.h"
#include "construction/BombController.h"
#include "construction/BuildController.h"
#include "hero/MovementPlayer.h"
#include "hero/PlayerController.h"
#include "level/SaveKeys.h"
#include "level/WaveController.h"
#include "units/BotController.h"

namespace outpost::testing {
namespace {

// A unit that only keeps the damage it takes: no scan, no march, no death.
class DamageProbe : public BotController {
public:
    int taken = 0;
    void OnStart() override {}
    void GetDamage(int damage) override { taken += damage; }
    static void Reflect(Reflection<DamageProbe>& r) { r.Base<BotController>(); }
};

// A unit of either side stands by at x = 40 until a test walks it in. Units are kinematic
// bodies, so they meet the bombs' standing trigger volumes.
std::string Unit(const std::string& name, const std::string& side, const std::string& layer) {
    return R"({ "name": ")" + name + R"(", "layer": ")" + layer + R"(", "position": [40, 0, 0], "components": [
        { "type": "RigidBody", "isKinematic": true, "useGravity": false },
        { "type": "CapsuleCollider", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0] },
        { "type": "DamageProbe", "_typeBot": ")" + side + R"(" } ] })";
}

// A bomb of `side` at the origin with a 4 m blast and a 1 m trigger, hurting what is on `targets`.
std::string Bomb(const std::string& name, const std::string& side, const std::string& targets, bool active,
                 const std::string& site = "") {
    return R"({ "name": ")" + name + R"(", "active": )" + (active ? "true" : "false") + R"(, "components": [
        { "type": "SphereCollider", "radius": 1, "isTrigger": true },
        { "type": "BombController", "_typeBot": ")" + side + R"(", "damage": 30, "radiusDetect": 4,
          "layerMaskTarget": )" + targets + R"(, "explosion": "templates/test_explosion.json",
          "tutorialWindow": { "ref": "BombWindow" }, "cameraUpLayer": { "ref": "UpLayer" },
          "_movementPlayer": { "ref": "Hero" })" +
           (site.empty() ? std::string() : R"(, "buildController": { "ref": ")" + site + R"(" })") + " } ] }";
}

// The level objects of the buildings' tests (the hero at the origin's south, the overlay layer,
// the marker), the units' layers, and `objects`.
std::string BombScene(const std::string& objects) {
    return std::string(R"({ "layers": ["Default", "Ground", "Player", "Enemy", "Building", "UI", "PlayerUnit"], "objects": [)") +
           kLevelObjects + R"(, { "name": "BombWindow", "active": false }, )" + objects + "]}";
}

constexpr float kStep = 0.02f;

class Bombs : public ::testing::Test {
protected:
    void Load(const std::string& objects, const std::filesystem::path& store = {},
              const std::map<std::string, int>& stored = {}) {
        w.reset();  // the previous run quits first: its store commits
        w = std::make_unique<BuildingWorld>(store);
        w->world->types.Register<DamageProbe>("DamageProbe");
        for (const auto& [key, value] : stored) w->world->prefs.SetInt(key, value);
        w->scene().LoadFromString(BombScene(objects));
        hero = w->Get<PlayerController>("Hero");
        hero->transform().SetPosition(Vec3(0, 0, -20));
        Frames(1);
    }
    // One physics step a frame: the step (contacts) comes before the frame's sphere check.
    void Frames(int n) { Step(w->scene(), n, kStep); }
    void MoveTo(const std::string& path, const Vec3& at) { w->Find(path)->transform.SetPosition(at); }
    BombController* BombAt(const std::string& path) { return w->Get<BombController>(path); }
    int Taken(const std::string& unit) { return w->Get<DamageProbe>(unit)->taken; }
    int Explosions() {
        int n = 0;
        for (SceneObject* root : w->scene().Roots()) n += root->name == "Boom";
        return n;
    }
    Prefs& prefs() { return w->world->prefs; }

    std::unique_ptr<BuildingWorld> w;
    PlayerController* hero = nullptr;
};

// --- who sets a bomb off ------------------------------------------------------------------------

struct IntruderCase {
    const char* what;
    const char* side;      // the bomb's
    const char* intruder;  // "Friend", "Foe" (units of the player's side and of the enemy's) or "Hero"
    bool goesOff;
};

TEST_F(Bombs, OnlyTheOtherSideSetsABombOffAndTheHeroOnlyAnEnemyOne) {
    const std::vector<IntruderCase> cases = {
        {"a player unit over a player bomb", "Player", "Friend", false},
        {"an enemy unit over a player bomb", "Player", "Foe", true},
        {"an enemy unit over an enemy bomb", "Enemy", "Foe", false},
        {"a player unit over an enemy bomb", "Enemy", "Friend", true},
        {"the hero over a player bomb", "Player", "Hero", false},
        {"the hero over an enemy bomb", "Enemy", "Hero", true},
    };
    for (const IntruderCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Everything on the three layers is a target here, so what goes off hits the intruder.
        Load(Bomb("Bomb", c.side, R"(["Player", "Enemy", "PlayerUnit"])", true) + "," +
             Unit("Friend", "Player", "PlayerUnit") + "," + Unit("Foe", "Enemy", "Enemy"));
        // In the blast sphere first, where the frame's check sees it, then onto the trigger.
        MoveTo(c.intruder, Vec3(3, 0, 0));
        Frames(2);
        ASSERT_EQ(BombAt("Bomb")->hitColliders.size(), 1u);
        MoveTo(c.intruder, Vec3(0.5f, 0, 0));
        Frames(3);
        EXPECT_EQ(BombAt("Bomb")->IsDetonateBomb(), c.goesOff);
        EXPECT_EQ(w->Shown("Bomb"), !c.goesOff);
        EXPECT_EQ(Explosions(), c.goesOff ? 1 : 0);
        const int damage = c.goesOff ? 30 : 0;
        if (std::string(c.intruder) == "Hero")
            EXPECT_EQ(hero->healthPoints, 100 - damage);
        else
            EXPECT_EQ(Taken(c.intruder), damage);
    }
}

TEST_F(Bombs, TheBlastHitsWhatTheLatestCheckFoundOnItsTargetLayersOnce) {
    // A bomb of the player's that hurts the enemy and the player's own units, not the hero.
    Load(Bomb("Bomb", "Player", R"(["Enemy", "PlayerUnit"])", true) + "," + Unit("Friend", "Player", "PlayerUnit") +
         "," + Unit("Foe", "Enemy", "Enemy") + "," + Unit("Late", "Enemy", "Enemy") + "," +
         Unit("Far", "Enemy", "Enemy"));
    MoveTo("Friend", Vec3(-2, 0, 1));
    MoveTo("Foe", Vec3(2.5f, 0, 0));
    MoveTo("Far", Vec3(6, 0, 0));
    hero->transform().SetPosition(Vec3(0, 0, 3));
    Frames(2);
    // Two foes step in at once, one of them only now inside the sphere: the bomb goes off in
    // the physics step, before this frame's check would have seen the late one.
    MoveTo("Foe", Vec3(0.5f, 0, 0));
    MoveTo("Late", Vec3(-0.5f, 0, 0));
    Frames(1);
    ASSERT_TRUE(BombAt("Bomb")->IsDetonateBomb());
    EXPECT_EQ(Taken("Foe"), 30);     // once, though it stepped in together with another
    EXPECT_EQ(Taken("Friend"), 30);  // own units on the target layers are hit as well
    EXPECT_EQ(Taken("Late"), 0);
    EXPECT_EQ(Taken("Far"), 0);
    EXPECT_EQ(hero->healthPoints, 100);  // not on the target layers
    EXPECT_EQ(Explosions(), 1);
    Frames(3);
    EXPECT_EQ(Taken("Late"), 0);  // hidden, it is gone for good
    EXPECT_EQ(Explosions(), 1);
}

// --- what a bomb leaves in the store ------------------------------------------------------------

TEST_F(Bombs, ABombWithoutASiteLeavesNoSavedState) {
    Load(Bomb("Bomb", "Enemy", R"(["PlayerUnit"])", true) + "," + Unit("Friend", "Player", "PlayerUnit"));
    const auto before = prefs().All();
    MoveTo("Friend", Vec3(0.5f, 0, 0));
    Frames(2);
    ASSERT_TRUE(BombAt("Bomb")->IsDetonateBomb());
    EXPECT_EQ(prefs().All(), before);
}

// The player's bomb site: two pieces lay the bomb.
std::string SiteAndBomb() {
    return R"({ "name": "BombSite", "layer": "Building", "position": [0, 0, -10], "components": [
        { "type": "BuildController", "isBomb": true, "neededResource": 2, "completeBuilding": { "ref": "Bomb" },
          "tutorialWindow": { "ref": "BombWindow" }, "cameraUpLayer": { "ref": "UpLayer" },
          "currentResourceText": { "ref": "BombSite/Counter" } } ],
      "children": [ { "name": "Counter", "components": [ { "type": "Text" } ] } ] },)" +
           Bomb("Bomb", "Player", R"(["Enemy"])", false, "BombSite") + "," + Unit("Foe", "Enemy", "Enemy");
}

TEST_F(Bombs, AfterAPlayerBombWentOffARestartShowsItsSiteToBeBuiltAgainFromNothing) {
    TempDir dir;
    const auto store = dir / "prefs.sqlite";
    Load(SiteAndBomb(), store);
    auto* site = w->Get<BuildController>("BombSite");
    site->GetResource();
    site->GetResource();
    // Laid at once, and the first bomb opens the tutorial window, which holds the hero.
    EXPECT_FALSE(w->Shown("BombSite"));
    EXPECT_TRUE(w->Shown("Bomb"));
    EXPECT_EQ(prefs().GetInt("BombSite"), 1);
    EXPECT_TRUE(w->Shown("BombWindow"));
    auto* movement = w->Get<MovementPlayer>("Hero");
    EXPECT_FALSE(movement->IsCanMove());
    BombAt("Bomb")->CloseTutorialWindow();
    EXPECT_FALSE(w->Shown("BombWindow"));
    EXPECT_TRUE(w->Shown("UpLayer"));
    EXPECT_TRUE(movement->IsCanMove());

    MoveTo("Foe", Vec3(2, 0, 0));
    Frames(2);
    MoveTo("Foe", Vec3(0.5f, 0, 0));
    Frames(2);
    ASSERT_TRUE(BombAt("Bomb")->IsDetonateBomb());
    EXPECT_EQ(Taken("Foe"), 30);
    EXPECT_EQ(prefs().GetInt("BombSite"), 2);
    EXPECT_EQ(prefs().GetInt("currentResourceBombSite"), 0);
    EXPECT_FALSE(w->Shown("BombSite"));  // it comes back the next time it is shown

    Load(SiteAndBomb(), store);
    EXPECT_TRUE(w->Shown("BombSite"));
    EXPECT_FALSE(w->Shown("Bomb"));
    EXPECT_EQ(prefs().GetInt("BombSite"), 2);
    EXPECT_EQ(w->Get<BuildController>("BombSite")->currentResource, 0);
    EXPECT_EQ(w->Find("BombSite/Counter")->GetComponent<Text>()->text, "0/2");
    // Built again: no second tutorial window, the bomb stands armed.
    w->Get<BuildController>("BombSite")->GetResource();
    w->Get<BuildController>("BombSite")->GetResource();
    EXPECT_TRUE(w->Shown("Bomb"));
    EXPECT_FALSE(BombAt("Bomb")->IsDetonateBomb());
    EXPECT_FALSE(w->Shown("BombWindow"));
    EXPECT_EQ(prefs().GetInt("BombSite"), 1);
}

// --- the level controller shows the bombs ------------------------------------------------------

// A level controller with one bomb site and its bomb, and a bomb laid without a site, both in
// its list of bombs.
std::string LevelWithBombs() {
    return R"({ "name": "Level", "components": [ { "type": "WaveController", "_playerController": { "ref": "Hero" },
        "buildControllersBomb": [ { "ref": "BombSite" } ],
        "bombControllers": [ { "ref": "Bomb" }, { "ref": "Loose" } ] } ] },
      { "name": "BombSite", "active": false, "layer": "Building", "components": [
        { "type": "BuildController", "isBomb": true, "neededResource": 2, "completeBuilding": { "ref": "Bomb" } } ] },)" +
           Bomb("Bomb", "Player", R"(["Enemy"])", false, "BombSite") + "," +
           Bomb("Loose", "Enemy", R"(["PlayerUnit"])", false);
}

struct ShowCase {
    const char* what;
    int level;
    int siteState;  // -1: never stored
    bool win;       // the level is reached by a win rather than stored
    bool siteShown, bombShown, looseShown;
};

TEST_F(Bombs, FromLevelSevenTheBombsStandBySiteStateAtTheStartAndAfterEveryWin) {
    const std::vector<ShowCase> cases = {
        {"level 6: no bombs yet", 6, -1, false, false, false, false},
        {"level 7 from the start: a site to build", 7, -1, false, true, false, true},
        {"level 7 from the start: the bomb built", 7, 1, false, false, true, true},
        // The bomb went off: its site is to be built again, and the bomb stays down with it.
        {"level 7 from the start: the bomb went off", 7, 2, false, true, false, true},
        {"the win of level 6: the bomb built", 6, 1, true, false, true, true},
        {"the win of level 6: the bomb went off", 6, 2, true, true, false, true},
    };
    for (const ShowCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string scene = BombScene(LevelWithBombs());
        // The recording controller of the shared level objects gives way to the real one.
        const std::string recording = R"({ "name": "Level", "components": [ { "type": "RecordingWaveController" } ] },)";
        scene.erase(scene.find(recording), recording.size());
        w = std::make_unique<BuildingWorld>();
        w->world->prefs.SetInt(keys::NumberWave, c.level);
        if (c.siteState >= 0) w->world->prefs.SetInt("BombSite", c.siteState);
        w->scene().LoadFromString(scene);
        w->Find("Hero")->transform.SetPosition(Vec3(0, 0, -20));  // off the bombs
        Frames(1);
        if (c.win) {
            w->Get<WaveController>("Level")->Win();
            Frames(1);
        }
        EXPECT_EQ(w->Shown("BombSite"), c.siteShown);
        EXPECT_EQ(w->Shown("Bomb"), c.bombShown);
        EXPECT_EQ(w->Shown("Loose"), c.looseShown);
    }
}

// --- the Hummer factory leads on to the bomb site ----------------------------------------------

struct HummerCase {
    const char* what;
    const char* kind;         // of the barracks the site completes
    bool showsBombSite;       // the bomb site is the factory site's next construction too
    bool bombSiteShownFirst;  // the bombs of a later level showed the tutorial bomb site before
    std::vector<std::string> sites;
};

TEST_F(Bombs, ACompletedHummerFactoryAppendsTheTutorialBombSiteToTheGuidanceOnce) {
    const std::vector<HummerCase> cases = {
        {"a Hummer factory", "Hummer", true, false, {"FactorySite", "BombSite"}},
        {"a Hummer factory after the bomb site showed", "Hummer", true, true, {"FactorySite", "BombSite"}},
        {"a Hummer factory that shows nothing after it", "Hummer", false, false, {"FactorySite", "BombSite"}},
        {"a tank factory", "Tank", false, false, {"FactorySite"}},
    };
    for (const HummerCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string objects = R"(
          { "name": "FactorySite", "layer": "Building", "components": [
            { "type": "BuildController", "neededResource": 1, "completeBuilding": { "ref": "Factory" },
              "tutorialBomb": { "ref": "BombSite" })" +
                              std::string(c.showsBombSite ? R"(, "nextConstruction": { "ref": "BombSite" })" : "") + R"( } ] },
          { "name": "Factory", "active": false, "components": [
            { "type": "BarracksController", "_typeBuildings": "Player", "health": 100, "_typeBarracks": ")" +
                              std::string(c.kind) + R"(" } ] },
          { "name": "BombSite", "active": false, "layer": "Building", "components": [
            { "type": "BuildController", "isBomb": true, "isTutorialBomb": true, "neededResource": 2 } ] })";
        Load(objects);
        hero->BuildControllers() = {Ref<BuildController>(w->Get<BuildController>("FactorySite"))};
        if (c.bombSiteShownFirst) {
            w->Find("BombSite")->SetActive(true);
            ASSERT_EQ(hero->BuildControllers().size(), 2u);
        }
        w->Get<BuildController>("FactorySite")->GetResource();
        Frames(105);  // the completion delay
        ASSERT_TRUE(w->Shown("Factory"));
        std::vector<std::string> sites;
        for (const auto& s : hero->BuildControllers()) sites.push_back(s ? s->object().name : "<gone>");
        EXPECT_EQ(sites, c.sites);
        EXPECT_EQ(hero->CurrentBuild(), 1);
        EXPECT_EQ(prefs().GetInt(keys::CurrentBuild), 1);
        // Shown by the factory's site, the bomb site does not list itself a second time.
        EXPECT_EQ(w->Shown("BombSite"), c.showsBombSite);
        if (c.showsBombSite) {
            EXPECT_EQ(w->Get<BuildController>("BombSite")->isAddBomb, !c.bombSiteShownFirst);
        }
    }
}

}  // namespace
}  // namespace outpost::testing
