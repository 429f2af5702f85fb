#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "buildings/BuildingScene.h"
#include "buildings/BarracksController.h"
#include "buildings/CompleteBuildingController.h"
#include "construction/BuildController.h"
#include "hero/PlayerController.h"
#include "level/SaveKeys.h"
#include "level/WaveController.h"
#include "monetisation/AdsController.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace outpost::testing {
namespace {

// The level controller with a stand-in for the revive units of the reinforcements.
class ReviveProbeWaveController : public WaveController {
public:
    // Left empty, the hook revives nobody. It belongs to one controller, so a test sets it after
    // Load and the next Load starts without it.
    std::function<void()> onSpawnReviveUnits;
    // Adds no fields of its own: the references in kLevel are bound through the base class.
    static void Reflect(Reflection<ReviveProbeWaveController>& r) { r.Base<WaveController>(); }

protected:
    // Takes the place of the real spawning, so a test decides which units, if any, a revive brings
    // back.
    void SpawnReviveUnits() override {
        if (onSpawnReviveUnits) onSpawnReviveUnits();
    }
};

// A player unit that only stands where it is put.
class StandingUnit : public BotController {
public:
    // Counts the calls, so a test can tell a unit killed once from one killed twice or missed.
    int instantDeaths = 0;
    // Start-up, walking and teleporting are emptied so that the unit does nothing by itself; tests
    // put it into the controller's lists with Enlist.
    void OnStart() override {}
    void MoveToBase() override {}
    void TeleportOnPointBase() override {}
    // The unit stays alive after its death is counted, which lets the test read the counter after
    // KillPlayer.
    void DieInstantly() override { ++instantDeaths; }
    // No fields are reflected, not even those of the base, so the scene entry gives the type name
    // alone.
    static void Reflect(Reflection<StandingUnit>&) {}
};

// The level controller over a small field: two authored enemy buildings (the headquarters and
// a depot), five unlockable ones (entry 2 an enemy barracks with a capacity table), the second
// turret, five player barracks slots with the sites of levels 2 to 5, one bomb site, and the
// win and lose windows.
constexpr const char* kLevel = R"(
  { "name": "Level", "components": [ { "type": "ReviveProbeWaveController",
      "_playerController": { "ref": "Hero" }, "_offscreenMarker": { "ref": "Marker" },
      "anotherBuildingsEnemy": [ { "ref": "EnemyHQ" }, { "ref": "Depot" } ],
      "secondTurret": { "ref": "Turret2" },
      "newBuilginsEnemy": [ { "ref": "N0" }, { "ref": "N1" }, { "ref": "N2" }, { "ref": "N3" }, { "ref": "N4" } ],
      "allBarracksPlayer": [ { "ref": "Slot0" }, { "ref": "Slot1" }, { "ref": "Slot2" }, { "ref": "Slot3" }, { "ref": "Slot4" } ],
      "buildControllersBarracks": [ { "ref": "Slot1/Site1" }, { "ref": "Slot2/Site2" }, { "ref": "Slot3/Site3" },
                                    { "ref": "Slot4/Site4" } ],
      "buildControllersBomb": [ { "ref": "BombSite" } ],
      "countWaveText": { "ref": "LevelText", "component": "Text" },
      "timerText": { "ref": "TimerText", "component": "Text" },
      "notificationWinWindow": { "ref": "Victory" }, "winWindow": { "ref": "Win" },
      "backRewardObejct": { "ref": "Win/BackReward" }, "backNoRewardObejct": { "ref": "Win/BackNoReward" },
      "unlockedText": { "ref": "Win/BackReward/Unlocked", "component": "Text" },
      "icon": { "ref": "Win/BackReward/Icon", "component": "Image" },
      "multiplierWinWindow": [ { "ref": "Win/Claim", "component": "Text" }, { "ref": "Win/ClaimShadow", "component": "Text" } ],
      "unlockedDescriptions": [ "Snipers", "Rockets" ], "unlockedIcon": [ "icon_army", "coin" ],
      "loseWindow": { "ref": "Lose" }, "cameraUpLayerHp": { "ref": "HpLayer" } } ] },)";

// Gives one enemy building as scene text. The authored health of 40 differs from the health of
// each tested level, so a building the controller skipped is noticed. `extra` follows the health
// value directly and must begin with a comma when it is not empty.
std::string EnemyBuilding(const std::string& name, bool active, const std::string& extra = "") {
    return R"({ "name": ")" + name + R"(", "active": )" + (active ? "true" : "false") +
           R"(, "components": [ { "type": "CompleteBuildingController", "$refs": 0, "_typeBuildings": "Enemy", "health": 40)" +
           extra + " } ] }";
}

// A hidden slot with its building site as a child. The number appears in both names because kLevel
// refers to them by path, as in "Slot1/Site1".
std::string Slot(int i) {
    const std::string n = std::to_string(i);
    return R"({ "name": "Slot)" + n + R"(", "active": false, "children": [ { "name": "Site)" + n +
           R"(", "components": [ { "type": "BuildController", "neededResource": 5 } ] } ] })";
}

// Gives the objects kLevel refers to, so a name changed here must change there too. Each entry but
// the last ends in a comma; the text around it in the scene supplies what comes next.
std::string FieldObjects() {
    std::string objects = EnemyBuilding("EnemyHQ", true, R"(, "isMainBuildings": true)") + "," +
                          EnemyBuilding("Depot", true) + "," + EnemyBuilding("Turret2", false) + ",";
    for (int i = 0; i < 5; ++i) {
        // Entry 2 is an enemy barracks; the others are plain buildings.
        if (i == 2)
            objects += R"({ "name": "N2", "active": false, "components": [ { "type": "BarracksController", "$refs": 0,
                "_typeBuildings": "Enemy", "health": 40, "capacityUnitEnemy": [2, 3, 5, 6], "cooldownSpawn": 1 } ] },)";
        else
            objects += EnemyBuilding("N" + std::to_string(i), false) + ",";
    }
    // The first slot is shown from the start and has no site, which is why a fresh level expects
    // "Slot0" and an empty list of sites.
    objects += R"({ "name": "Slot0" },)";
    // Slots 1 to 4 begin hidden; one that is seen later was opened by the controller.
    for (int i = 1; i < 5; ++i) objects += Slot(i) + ",";
    objects += R"(
  { "name": "BombSite", "active": false },
  { "name": "LevelText", "components": [ { "type": "Text" } ] },
  { "name": "TimerText", "active": false, "components": [ { "type": "Text" } ] },
  { "name": "HpLayer" },
  { "name": "Victory", "active": false },
  { "name": "Win", "active": false, "components": [ { "type": "Text" } ], "children": [
      { "name": "BackReward", "children": [
          { "name": "Unlocked", "active": false, "components": [ { "type": "Text" } ] },
          { "name": "Icon", "active": false, "components": [ { "type": "Image" } ] } ] },
      { "name": "BackNoReward", "active": false },
      { "name": "Claim", "components": [ { "type": "Text" } ] },
      { "name": "ClaimShadow", "components": [ { "type": "Text" } ] } ] },
  { "name": "Lose", "active": false },
  { "name": "Unit1", "components": [ { "type": "StandingUnit" } ] },
  { "name": "Unit2", "components": [ { "type": "StandingUnit" } ] })";
    return objects;
}

// Puts this file's controller into the shared level scene in place of the recording one.
std::string FlowScene() {
    std::string scene = LevelScene(FieldObjects());
    // Must match the shared scene's text to the letter: if it is not found, replace throws
    // std::out_of_range. Both texts end in a comma, so the list of objects stays well formed.
    const std::string recording = R"({ "name": "Level", "components": [ { "type": "RecordingWaveController" } ] },)";
    scene.replace(scene.find(recording), recording.size(), kLevel);
    return scene;
}

// What the prefs hold before the scene loads, as if left by an earlier run.
struct Stored {
    int level = 1;
    // False leaves the key unwritten instead of storing 0.
    bool activeWave = false;
};

class LevelFlow : public ::testing::Test {
protected:
    // Builds a fresh world each time, so a test can load once per case. Types are registered
    // before the scene names them, and prefs are written before the controller starts and reads
    // them. Pointers taken from an earlier Load are no longer valid.
    void Load(Stored stored = {}) {
        w = std::make_unique<BuildingWorld>();
        w->world->types.Register<ReviveProbeWaveController>("ReviveProbeWaveController");
        w->world->types.Register<StandingUnit>("StandingUnit");
        Prefs& prefs = w->world->prefs;
        prefs.SetInt(keys::NumberWave, stored.level);
        // Four attempts is the starting point for the later counts: a win makes it 5, and a
        // restart after that win makes it 6.
        prefs.SetInt(keys::AllAttempts, 4);
        // Stored as 1 so that a win which opens a new slot can be seen to set it back to 0.
        prefs.SetInt(keys::TutorialEnd, 1);
        if (stored.activeWave) prefs.SetInt(keys::IsActiveWave, 1);
        w->scene().LoadFromString(FlowScene());
        // One frame lets the components start before the tests look at them.
        Frames(1);
        wc = w->Get<ReviveProbeWaveController>("Level");
        hero = w->Get<PlayerController>("Hero");
    }
    void Frames(int n) { Step(w->scene(), n, kDt); }
    // Rounds to the nearest frame at 60 frames a second: 2.9 seconds gives 174 frames even if the
    // float product falls just short of it.
    void Seconds(float s) { Frames(static_cast<int>(s * 60.0f + 0.5f)); }
    CompleteBuildingController* Building(const std::string& name) {
        return w->Get<CompleteBuildingController>(name);
    }
    // Keeps the controller's order, since the tests compare the list as a whole. An empty
    // reference reads "<gone>", so a mismatch is printed instead of crashing the test.
    std::vector<std::string> InPlay() {
        std::vector<std::string> names;
        for (const auto& b : wc->anotherBuildingsEnemy) names.push_back(b ? b->object().name : "<gone>");
        return names;
    }
    // The sites the hero's guidance knows, in the order they were added.
    std::vector<std::string> HeroSites() {
        std::vector<std::string> names;
        for (const auto& s : hero->BuildControllers()) names.push_back(s ? s->object().name : "<gone>");
        return names;
    }
    // Listed by index, so it tells which slots are open but not the order in which they were
    // opened.
    std::vector<std::string> ShownSlots() {
        std::vector<std::string> names;
        for (int i = 0; i < 5; ++i)
            if (w->Shown("Slot" + std::to_string(i))) names.push_back("Slot" + std::to_string(i));
        return names;
    }
    // The enemy headquarters falls; the win window is up 3 seconds later.
    void DestroyEnemyHQ() { Building("EnemyHQ")->GetDamage(100000); }
    // The extra tenth of a second carries the clock past the 3 second delay of the window.
    void WinAndWaitForWindow() {
        DestroyEnemyHQ();
        Seconds(3.1f);
    }
    StandingUnit* Unit(const std::string& name) { return w->Get<StandingUnit>(name); }
    // Enters the unit in the three lists that KillPlayer is expected to empty. A unit taken out by
    // hand has to leave all three as well.
    void Enlist(StandingUnit* unit) {
        wc->AddAllUnits(unit, TypeBot::Player);
        wc->AddActiveUnit(unit);
        wc->AddActivePlayerUnit(unit);
    }
    int Events(const std::string& name) {
        int n = 0;
        for (const auto& e : w->analytics->Events()) n += e.name == name;
        return n;
    }
    // Runs through the whole stream so that the latest match wins, and gives null when there is
    // none. The result points into the recorder's stream: read it before more events are recorded.
    const RecordingAnalytics::Entry* Last(const std::string& name) {
        const RecordingAnalytics::Entry* found = nullptr;
        for (const auto& e : w->analytics->stream)
            if (e.name == name) found = &e;
        return found;
    }
    float TimeScale() { return w->scene().time.timeScale; }

    // Owns the world in which `wc` and `hero` live. Both are borrowed and must be fetched again
    // after a Load or a reload of the scene.
    std::unique_ptr<BuildingWorld> w;
    ReviveProbeWaveController* wc = nullptr;
    PlayerController* hero = nullptr;
};

// --- level set-up ----------------------------------------------------------------------------

struct StartUpCase {
    const char* what;
    Stored stored;
    std::vector<std::string> inPlay;
    // The level times 10 plus 90: level 3 gives 120.
    int health;
    std::vector<std::string> slots;
    std::vector<std::string> sites;
    // Read from the table 2, 3, 5, 6 by level, with the last entry kept beyond level 4, so level 9
    // still gives 6.
    int barracksCapacity;
};

// The enemy side follows from the level alone: level n brings in the first n unlockable buildings,
// up to five, and the second turret from level 4, placed right after N0. The player's slots also
// need the stored wave flag, so level 5 without it shows Slot0 only.
TEST_F(LevelFlow, StartUpPutsBothBasesIntoTheStoredLevel) {
    const std::vector<StartUpCase> cases = {
        {"fresh level 1", {1, false}, {"EnemyHQ", "Depot", "N0"}, 100, {"Slot0"}, {}, 2},
        {"level 3, a timer has run", {3, true}, {"EnemyHQ", "Depot", "N0", "N1", "N2"}, 120,
         {"Slot0", "Slot1", "Slot2"}, {"Site1", "Site2"}, 5},
        {"level 4 brings the second turret into play", {4, true},
         {"EnemyHQ", "Depot", "N0", "Turret2", "N1", "N2", "N3"}, 130, {"Slot0", "Slot1", "Slot2", "Slot3"},
         {"Site1", "Site2", "Site3"}, 6},
        {"level 5, slots restored in order", {5, true},
         {"EnemyHQ", "Depot", "N0", "Turret2", "N1", "N2", "N3", "N4"}, 140,
         {"Slot0", "Slot1", "Slot2", "Slot3", "Slot4"}, {"Site1", "Site2", "Site3", "Site4"}, 6},
        {"level 5 before any timer: the authored base only", {5, false},
         {"EnemyHQ", "Depot", "N0", "Turret2", "N1", "N2", "N3", "N4"}, 140, {"Slot0"}, {}, 6},
        {"level 9, past the enemy list", {9, true},
         {"EnemyHQ", "Depot", "N0", "Turret2", "N1", "N2", "N3", "N4"}, 180,
         {"Slot0", "Slot1", "Slot2", "Slot3", "Slot4"}, {"Site1", "Site2", "Site3", "Site4"}, 6},
    };
    for (const StartUpCase& c : cases) {
        SCOPED_TRACE(c.what);
        Load(c.stored);
        EXPECT_EQ(InPlay(), c.inPlay);
        for (const std::string& name : c.inPlay) {
            EXPECT_EQ(Building(name)->Health(), c.health) << name;
            // Shown by the start-up, the second turret too: in play and hidden, it could be
            // neither seen nor destroyed until the next win.
            EXPECT_TRUE(w->Shown(name)) << name;
        }
        EXPECT_EQ(ShownSlots(), c.slots);
        EXPECT_EQ(HeroSites(), c.sites);
        // Checked in levels where the barracks is not yet in play too: at level 1 it is hidden and
        // already has capacity 2.
        EXPECT_EQ(w->Get<BarracksController>("N2")->currentCapacity, c.barracksCapacity);
        EXPECT_EQ(w->Find("LevelText")->GetComponent<Text>()->text, "Level " + std::to_string(c.stored.level));
    }
}

// --- win -------------------------------------------------------------------------------------

struct WinCase {
    // The level being won. The expectations below describe the next one, so winning level 3 shows
    // the second turret of level 4, and winning level 6 the bombs of level 7.
    int fromLevel;
    bool secondTurretShown;
    bool bombsShown;
    std::string unlocked;  // empty: the no-reward background
};

// Follows one win in time: what changes within the destroying hit itself, the notice, the window
// after 3 seconds, and the reset of the enemy base after 5.
TEST_F(LevelFlow, WinRaisesTheLevelAndSetsBothBasesUpForIt) {
    const std::vector<WinCase> cases = {
        {1, false, false, "Snipers"},
        {2, false, false, "Rockets"},
        {3, true, false, ""},
        {5, true, false, ""},
        {6, true, true, ""},
    };
    for (const WinCase& c : cases) {
        const int n = c.fromLevel + 1;
        SCOPED_TRACE("win of level " + std::to_string(c.fromLevel));
        Load({c.fromLevel, true});
        Building("Depot")->GetDamage(100000);  // destroyed during the level: back with the reset
        // Taken before the win, so the expected list is the old one plus exactly one new site at
        // its end.
        const std::vector<std::string> sitesBefore = HeroSites();
        DestroyEnemyHQ();

        // No frame has run since the hit: the stored level, the attempts, the events and the new
        // slot must already be in place when the damage call returns.
        Prefs& prefs = w->world->prefs;
        EXPECT_EQ(prefs.GetInt(keys::NumberWave), n);
        EXPECT_EQ(prefs.GetInt(keys::AllAttempts), 5);
        EXPECT_EQ(w->Find("LevelText")->GetComponent<Text>()->text, "Level " + std::to_string(n));
        const auto* finish = Last("level_finish");
        ASSERT_NE(finish, nullptr);
        // The finish event carries the level just won and the old count of 4 attempts, though the
        // prefs already hold the next level and 5.
        EXPECT_EQ(*finish->params.Find("level_number"), AnalyticsValue(c.fromLevel));
        EXPECT_EQ(*finish->params.Find("level_count"), AnalyticsValue(4));
        EXPECT_EQ(*finish->params.Find("result"), AnalyticsValue(std::string("Win")));
        const auto* start = Last("level_start");
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(*start->params.Find("level_number"), AnalyticsValue(n));
        EXPECT_TRUE(wc->isStartTimer);
        EXPECT_EQ(w->Shown("BombSite"), c.bombsShown);
        // The new slot is open at once and its site joins the guidance.
        if (n <= 5) {
            // Slots end at level 5, so wins leading to level 6 or 7 open nothing and are not
            // checked here.
            EXPECT_EQ(prefs.GetInt(keys::TutorialEnd), 0);
            EXPECT_TRUE(w->Shown("Slot" + std::to_string(n - 1)));
            std::vector<std::string> sites = sitesBefore;
            sites.push_back("Site" + std::to_string(n - 1));
            EXPECT_EQ(HeroSites(), sites);
        }
        // Level 2 reads index 1 and gives 3; level 7 is held to index 3 and gives 6.
        const int capacities[] = {2, 3, 5, 6};
        EXPECT_EQ(w->Get<BarracksController>("N2")->currentCapacity, capacities[std::min(n, 4) - 1]);

        // Victory notice for 3 seconds, then the window.
        EXPECT_TRUE(w->Shown("Victory"));
        // Stopping at 2.9 seconds and again at 3.1 pins the delay from both sides.
        Seconds(2.9f);
        EXPECT_FALSE(w->Shown("Win"));
        Seconds(0.2f);
        EXPECT_FALSE(w->Shown("Victory"));
        EXPECT_TRUE(w->Shown("Win"));
        EXPECT_FALSE(w->Shown("HpLayer"));
        // The reward of 50 times the first multiplier, 3. The shadow is a separate text and has to
        // be kept equal.
        EXPECT_EQ(w->Find("Win/Claim")->GetComponent<Text>()->text, "Claim x3 150 <sprite=0>");
        EXPECT_EQ(w->Find("Win/ClaimShadow")->GetComponent<Text>()->text, "Claim x3 150 <sprite=0>");
        if (c.unlocked.empty()) {
            EXPECT_FALSE(w->Shown("Win/BackReward"));
            EXPECT_TRUE(w->Shown("Win/BackNoReward"));
        } else {
            EXPECT_TRUE(w->Shown("Win/BackReward"));
            EXPECT_FALSE(w->Shown("Win/BackNoReward"));
            EXPECT_TRUE(w->Shown("Win/BackReward/Unlocked"));
            EXPECT_EQ(w->Find("Win/BackReward/Unlocked")->GetComponent<Text>()->text, c.unlocked);
            EXPECT_TRUE(w->Shown("Win/BackReward/Icon"));
            EXPECT_EQ(w->Find("Win/BackReward/Icon")->GetComponent<Image>()->sprite.name,
                      c.fromLevel == 1 ? "icon_army" : "coin");
        }

        // Five seconds after the win: the level's new enemy building joins, and every building
        // in play stands again at the new level's health.
        EXPECT_FALSE(w->Shown("EnemyHQ"));
        // Brings the time since the win to 5.1 seconds, just past the reset.
        Seconds(2.0f);
        // After a win of level 1 this is 10 * 2 + 90 = 110, for current and full health alike.
        EXPECT_EQ(Building("EnemyHQ")->HealthPoints(), 10 * n + 90);
        for (const std::string& name : InPlay()) {
            EXPECT_TRUE(w->Shown(name)) << name;
            EXPECT_EQ(Building(name)->Health(), 10 * n + 90) << name;
            EXPECT_EQ(Building(name)->HealthPoints(), 10 * n + 90) << name;
        }
        const std::vector<std::string> inPlay = InPlay();
        // Counting catches a duplicate as well as an absence: in the case from level 5 the
        // start-up has already added the turret, and the win must not add it again.
        EXPECT_EQ(std::count(inPlay.begin(), inPlay.end(), "Turret2"), c.secondTurretShown ? 1 : 0);
        EXPECT_EQ(w->Shown("Turret2"), c.secondTurretShown);
        if (n <= 5) {
            // The building unlocked by the win is appended last, after the second turret when both
            // join at level 4.
            EXPECT_EQ(inPlay.back(), "N" + std::to_string(n - 1));
        }
    }
}

// The multiplier moves on at each closing of the window, whether or not an advertisement was
// watched.
TEST_F(LevelFlow, WinRewardMultiplierCyclesThreeFiveSevenOverClaimsWithAndWithoutAnAdvertisement) {
    struct Claim {
        bool withAd;
        int paid;
        const char* offer;
    };
    // The second claim is offered x5 but closes without an advertisement, so it pays the plain 50;
    // the next offer is x7 all the same, and the fourth is back at x3.
    const std::vector<Claim> claims = {{true, 150, "Claim x3 150 <sprite=0>"},
                                       {false, 50, "Claim x5 250 <sprite=0>"},
                                       {true, 350, "Claim x7 350 <sprite=0>"},
                                       {true, 150, "Claim x3 150 <sprite=0>"}};
    Load({1, true});
    int wins = 0;
    for (const Claim& c : claims) {
        SCOPED_TRACE(c.offer);
        Seconds(5.0f);  // the base reset of the last win has brought the headquarters back
        WinAndWaitForWindow();
        ++wins;
        ASSERT_TRUE(w->Shown("Win"));
        EXPECT_EQ(w->Find("Win/Claim")->GetComponent<Text>()->text, c.offer);
        // Read once the window is up, so the difference below is the claim's payment alone.
        const int before = hero->CurrentMoney();
        if (c.withAd) {
            // This only asks for the advertisement. The placement names the multiplier on offer,
            // for example "claim_reward_win_x3".
            wc->ClaimRewardWinWindow();
            EXPECT_EQ(AdsController::State(*w->world).rewardedADPlacement,
                      "claim_reward_win_x" + std::to_string(wc->Multiplier()));
            Frames(1);
            EXPECT_TRUE(w->Shown("Win")) << "nothing is paid before the advertisement is watched";
            w->WatchAd();
        } else {
            wc->CloseWinWindow();
        }
        Frames(1);
        EXPECT_EQ(hero->CurrentMoney() - before, c.paid);
        EXPECT_FALSE(w->Shown("Win"));
        EXPECT_TRUE(w->Shown("HpLayer"));
        // A claim flag left standing could let a later advertisement pay for this window again.
        EXPECT_FALSE(wc->isClaimRewardWin || wc->isClaimInterReward || wc->isClaimRewardRevie);
    }
    EXPECT_EQ(w->world->prefs.GetInt(keys::NumberWave), 1 + wins);
}

// With no advertisement ready the claim stays open and the window stays up. Closing it must pay
// the plain reward and drop the claim.
TEST_F(LevelFlow, AClaimLeftPendingByAMissingAdvertisementEndsWhenTheWindowCloses) {
    Load({1, true});
    WinAndWaitForWindow();
    w->sdk->ready = false;
    wc->ClaimRewardWinWindow();
    Frames(1);
    EXPECT_TRUE(w->Shown("Win"));
    const int before = hero->CurrentMoney();
    wc->CloseWinWindow();
    Frames(1);
    EXPECT_EQ(hero->CurrentMoney() - before, 50);
    // An advertisement watched afterwards for some other window pays nothing here.
    w->sdk->ready = true;
    // Shown for another placement, so its reward must not be taken for the win claim given up
    // above.
    AdsController::ShowRewardAD(*w->world, "increase_hp", false);
    w->WatchAd();
    Frames(2);
    EXPECT_EQ(hero->CurrentMoney() - before, 50);
    // One step on from 3: the failed claim and the closing together count as a single use of the
    // offer.
    EXPECT_EQ(wc->Multiplier(), 5);
}

// --- lose, revive, restart ---------------------------------------------------------------------

TEST_F(LevelFlow, FallenHeadquartersKillsTheHeroAndTheLoseWindowFreezesTheGameTwoSecondsLater) {
    // KillPlayer acts at once on the hero, the units and the timer, while the lose window comes 2
    // seconds later and stops game time.
    Load({2, true});
    wc->StartTimerWave(false, 0);
    Enlist(Unit("Unit1"));
    // Counted just before the fall, so events from the set-up do not matter.
    const int finishes = Events("level_finish");
    wc->KillPlayer();
    EXPECT_TRUE(hero->isDie);
    EXPECT_EQ(Unit("Unit1")->instantDeaths, 1);
    EXPECT_TRUE(wc->allPlayerUnits.empty() && wc->activePlayerUnits.empty() && wc->activeUnits.empty());
    EXPECT_FALSE(wc->isStartTimer);
    EXPECT_FALSE(wc->isStartLevel);
    EXPECT_FALSE(w->Shown("TimerText"));
    // A barracks finished just as the hero fell starts a timer: the lose window still comes.
    wc->StartTimerWave(false, 0);
    // 1.9 seconds is still before the window and 2.1 is after it; the time scale must change
    // together with the window.
    Seconds(1.9f);
    EXPECT_FALSE(w->Shown("Lose"));
    EXPECT_EQ(TimeScale(), 1.0f);
    Seconds(0.2f);
    EXPECT_TRUE(w->Shown("Lose"));
    EXPECT_EQ(TimeScale(), 0.0f);
    EXPECT_EQ(Events("level_finish"), finishes) << "a lose reports no level_finish";
}

struct ReviveCase {
    const char* what;
    bool timerRan;
    bool inWave;
    bool revivedAttacker;
    // Whether a timer runs right after the revive. With a revived unit it is true outside a wave
    // and false inside one, where the attacker has to fall first.
    bool timerAfterRevive;
};

// A revive outside a wave starts again the timer the lose stopped: the revived units stand at
// their rally spots, where nothing ends them. In a wave the timer waits for the revived
// attackers to fall. Before the level's first timer there is none to start.
TEST_F(LevelFlow, ReviveBringsTheHeroBackAndTheNextTimerFollows) {
    const std::vector<ReviveCase> cases = {
        {"dead before the level's first timer", false, false, false, false},
        {"dead during the first timer", true, false, false, true},
        {"dead during the first timer, with revive units", true, false, true, true},
        {"dead in a wave, with revive units", true, true, true, false},
        {"dead in a wave, nobody revived to attack", true, true, false, true},
    };
    for (const ReviveCase& c : cases) {
        SCOPED_TRACE(c.what);
        Load({2, true});
        if (c.timerRan) wc->StartTimerWave(false, 0);
        // Long enough for the timer to run out and the wave to begin, as the two assertions below
        // confirm.
        if (c.inWave) Seconds(30.1f);
        ASSERT_EQ(wc->isStartWave, c.inWave);
        ASSERT_EQ(wc->isStartTimer, c.timerRan && !c.inWave);
        // Taken after the first timer, whose own report must not be counted as one caused by the
        // revive.
        const int starts = Events("level_start");
        // Set after Load because it belongs to this case's controller. Enlisting Unit2 here makes
        // it the unit that the revive brings back.
        if (c.revivedAttacker) wc->onSpawnReviveUnits = [&] { Enlist(Unit("Unit2")); };
        wc->KillPlayer();
        Seconds(2.1f);
        ASSERT_TRUE(w->Shown("Lose"));
        // Asks for the advertisement only; the hero is back once it has been watched.
        wc->Revive();
        EXPECT_EQ(AdsController::State(*w->world).rewardedADPlacement, "revive");
        w->WatchAd();
        Frames(1);
        EXPECT_FALSE(w->Shown("Lose"));
        EXPECT_EQ(TimeScale(), 1.0f);
        EXPECT_FALSE(hero->isDie);
        EXPECT_FALSE(wc->isClaimRewardRevie);
        EXPECT_EQ(wc->isStartTimer, c.timerAfterRevive);
        // The first timer after a lose reports the level's start again.
        EXPECT_EQ(Events("level_start"), starts + (c.timerAfterRevive ? 1 : 0));
        // Applies to the wave case with a revived unit. It must be listed as an attacker, and the
        // timer must be running once it has left all three lists; which of the removals starts it
        // is left open.
        if (!c.timerAfterRevive && c.revivedAttacker) {
            ASSERT_EQ(wc->attackPlayerUnits.size(), 1u);
            wc->RemoveActiveUnit(Unit("Unit2"));
            wc->RemoveUnit(Unit("Unit2"), TypeBot::Player);
            wc->RemoveActivePlayerUnit(Unit("Unit2"));
            EXPECT_TRUE(wc->isStartTimer);
        }
    }
}

// The win first moves the run to level 2, attempt 5 and multiplier 5, so each value has something
// to keep, raise or reset.
TEST_F(LevelFlow, RestartKeepsTheLevelRaisesTheAttemptsAndStartsTheMultiplierAgain) {
    Load({1, true});
    WinAndWaitForWindow();
    wc->CloseWinWindow();
    Frames(1);
    ASSERT_EQ(wc->Multiplier(), 5);
    wc->KillPlayer();
    Seconds(2.1f);
    ASSERT_EQ(TimeScale(), 0.0f);
    const uint64_t loads = w->scene().LoadCount();
    wc->Restart();
    // Read before the next frame, while the old scene is still there: the event reports the
    // attempt just lost, 5, and the new scene then counts 6.
    const auto* finish = Last("level_finish");
    ASSERT_NE(finish, nullptr);
    EXPECT_EQ(*finish->params.Find("level_number"), AnalyticsValue(2));
    EXPECT_EQ(*finish->params.Find("level_count"), AnalyticsValue(5));
    EXPECT_EQ(*finish->params.Find("result"), AnalyticsValue(std::string("Lose")));
    // The reload happens in this frame, not inside Restart.
    Frames(1);
    EXPECT_EQ(w->scene().LoadCount(), loads + 1);
    // The reload replaced the controller, so the old pointer must not be used; `hero` is not
    // fetched again and is stale from here on.
    wc = w->Get<ReviveProbeWaveController>("Level");
    EXPECT_EQ(w->world->prefs.GetInt(keys::NumberWave), 2);
    EXPECT_EQ(w->world->prefs.GetInt(keys::AllAttempts), 6);
    EXPECT_EQ(wc->NumberWave(), 2);
    EXPECT_EQ(wc->AllAttempts(), 6);
    // Back to 3 from 5: unlike the level and the attempts, the multiplier does not outlive the
    // scene.
    EXPECT_EQ(wc->Multiplier(), 3);
    // The lose window had stopped game time, and a restart that left it at 0 would begin a frozen
    // level.
    EXPECT_EQ(TimeScale(), 1.0f);
    EXPECT_FALSE(w->Shown("Lose"));
}

}  // namespace
}  // namespace outpost::testing
