/*
 * Tests the barracks of both sides: training up to capacity, handing out spots, purchases by money
 * and by ad, replacing the fallen, saved values and window labels. `Load` builds a new world with
 * its own store, writes `stored` into it and loads a scene put together from JSON text. The player
 * barracks is normally inactive then, so a test can still change its fields before
 * `SetActive(true)` puts it in service. Time moves only through `Frames`, which lets waits be
 * checked as frame counts. A further `Load` replaces the world and with it the pointers the
 * fixture keeps.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "BuildingScene.h"
#include "reliability/StoreFiles.h"
#include "buildings/BarracksController.h"
#include "hero/PlayerController.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "units/PointsUnitsController.h"

namespace outpost::testing {
namespace {

// 1/64 s frames: a cooldown of 1 s is exactly 64 of them.
constexpr float kFrame = 1.0f / 64;
// Tied to `cooldownSpawn` being 1 in the scene text and to `kFrame`; a change to either one has to
// be followed here.
constexpr int kCooldownFrames = 64;

// JSON for one rally object whose children P1 to Pn stand at (1, 0, 10) to (n, 0, 10). The
// controller refers to them by path in the same order: for "BackupRally" and 2, `allPoints` is
// BackupRally/P1, BackupRally/P2. Tests rely on this order when they check which spot is handed
// out.
std::string Points(const char* rally, int n) {
    std::string list, children;
    for (int i = 1; i <= n; ++i) {
        const std::string name = "P" + std::to_string(i);
        // The separator goes before an entry and is left out for the first, since JSON allows no
        // comma after the last one.
        list += std::string(i > 1 ? ", " : "") + "{ \"ref\": \"" + rally + "/" + name + "\" }";
        children += std::string(i > 1 ? ", " : "") + "{ \"name\": \"" + name + "\", \"position\": [" +
                    std::to_string(i) + ", 0, 10] }";
    }
    return std::string("{ \"name\": \"") + rally +
           "\", \"components\": [ { \"type\": \"PointsUnitsController\", \"allPoints\": [" + list +
           "] } ], \"children\": [" + children + "] }";
}

// A comma-separated run of objects without enclosing brackets, meant for `LevelScene`. The raw
// string is interrupted once, to insert the player barracks' active flag. Many expected numbers
// come from here: capacity 3 + 1 = 4, price 100 with steps of 50, limits of 10 regular and 2
// advertisement units, and 80 health.
std::string BarracksObjects(bool playerActiveAtLoad) {
    // Six spots a side cover the largest forces trained here, 6 enemy units and 5 of the player's.
    // Tests with larger capacities do not run long enough to fill them.
    return Points("Rally", 6) + "," + Points("BackupRally", 2) + "," + Points("EnemyRally", 6) + "," + R"(
  { "name": "Spawn", "position": [8, 0, 1] },
  { "name": "HQPointPlayer" }, { "name": "HQPointEnemy" }, { "name": "March" },
  { "name": "WaveWindow", "active": false },
  { "name": "Count", "components": [ { "type": "Text" } ] },
  { "name": "EnemyCount", "components": [ { "type": "Text" } ] },
  { "name": "TimerImage", "components": [ { "type": "Image", "filled": true } ] },
  { "name": "BarracksWindow", "active": false, "children": [
      { "name": "Capacity", "components": [ { "type": "Text" } ] },
      { "name": "Cost", "components": [ { "type": "RectTransform", "anchoredPosition": [120, -40] }, { "type": "Text" } ] },
      { "name": "UnitAD", "components": [ { "type": "RectTransform", "anchoredPosition": [260, -90] },
                                          { "type": "Text", "text": "+1" } ] },
      { "name": "IconAD" } ] },
  { "name": "PlayerBarracks", "active": )" +
           std::string(playerActiveAtLoad ? "true" : "false") + R"(, "position": [8, 0, 0], "components": [
      { "type": "BarracksController", "$refs": 0, "health": 80, "_typeBarracks": "Soldier",
        "unitPrefab": "templates/test_unit.json", "unitPrefabAD": "templates/test_unit_ad.json",
        "unitSpawn": { "ref": "Spawn" }, "_pointsUnitsController": { "ref": "Rally" },
        "_pointsUnitsControllerBackUpUnits": { "ref": "BackupRally" },
        "mainBuildPointPlayer": { "ref": "HQPointPlayer" }, "mainBuildPointEnemy": { "ref": "HQPointEnemy" },
        "targetMainBuild": { "ref": "March" }, "cooldownSpawn": 1,
        "maximumCapacityUnitsPlayer": 10, "maximumCapacityUnitsADPlayer": 2,
        "currentCapacityUnitPlayer": 3, "currentCapacityUnitADPlayer": 1, "intervalCapacity": 1,
        "currentCost": 100, "intervalCost": 50,
        "countUnitsText": { "ref": "Count" }, "barracksWindow": { "ref": "BarracksWindow" },
        "waveWindow": { "ref": "WaveWindow" }, "iconAD": { "ref": "BarracksWindow/IconAD" },
        "costText": { "ref": "BarracksWindow/Cost" }, "textUnitAD": { "ref": "BarracksWindow/UnitAD" },
        "capacityText": { "ref": "BarracksWindow/Capacity" }, "timerImager": { "ref": "TimerImage" } } ] },
  { "name": "EnemyBarracks", "active": false, "position": [0, 0, 50], "components": [
      { "type": "BarracksController", "$refs": 0, "_typeBuildings": "Enemy", "health": 80, "_typeBarracks": "Soldier",
        "unitPrefab": "templates/test_enemy_unit.json", "unitPrefabAD": "templates/test_unit_ad.json",
        "unitSpawn": { "ref": "HQPointEnemy" }, "_pointsUnitsController": { "ref": "EnemyRally" },
        "cooldownSpawn": 1, "capacityUnitEnemy": [2, 3, 5, 6], "countUnitsText": { "ref": "EnemyCount" },
        "currentCapacityUnitPlayer": 3, "currentCapacityUnitADPlayer": 1 } ] },
  { "name": "Other", "components": [ { "type": "ClaimWindowProbe", "placement": "increase_hp" } ] }
)";
}

// Holds the current world and plain pointers into it. They are valid until the next `Load` or
// `w.reset()`, so a test must not carry one across either call.
class BarracksTest : public ::testing::Test {
protected:
    // The first load happens with `stored` still empty. A test that wants saved values fills
    // `stored` and loads again.
    void SetUp() override { Load(); }
    // The new world is made before the old one is released, so their stores exist side by side for
    // a moment and need different file names; the rising `loads` provides them. With
    // `playerActiveAtLoad` the barracks goes into service as part of the load, and a test can no
    // longer set its fields beforehand.
    void Load(bool playerActiveAtLoad = false) {
        // Every load starts from a store of its own, holding only `stored`.
        w = std::make_unique<BuildingWorld>(dir / ("prefs" + std::to_string(++loads) + ".sqlite"));
        w->world->templates.Put("templates/test_unit.json", R"({ "name": "Unit", "components": [ { "type": "BotController" } ] })");
        w->world->templates.Put("templates/test_unit_ad.json", R"({ "name": "UnitAD", "components": [ { "type": "BotController" } ] })");
        w->world->templates.Put("templates/test_enemy_unit.json", R"({ "name": "EnemyUnit", "components": [ { "type": "BotController" } ] })");
        // The saved values and the templates must be in place before the scene loads, as an active
        // barracks may read them during the load.
        for (const auto& [key, value] : stored) w->world->prefs.SetInt(key, value);
        w->scene().LoadFromString(LevelScene(BarracksObjects(playerActiveAtLoad)));
        level = w->Get<RecordingWaveController>("Level");
        hero = w->Get<PlayerController>("Hero");
        player = w->Get<BarracksController>("PlayerBarracks");
        enemy = w->Get<BarracksController>("EnemyBarracks");
        Frames(1);
    }
    void Frames(int n) { Step(w->scene(), n, kFrame); }
    // Frames until `done` holds, at most `limit`; the count taken, or limit + 1.
    int FramesUntil(const std::function<bool()>& done, int limit) {
        // At least one frame runs, even if `done` holds already. On a timeout the result lies
        // outside the expected range, such as 201 against 64 for a limit of 200, so the check
        // fails and the test does not hang.
        for (int i = 1; i <= limit; ++i) {
            Frames(1);
            if (done()) return i;
        }
        return limit + 1;
    }
    // The living units under a rally object, in spawn order.
    std::vector<BotController*> Units(const char* rally = "Rally") {
        // The rally points are children of the same object and are passed over because they have
        // no `BotController`. The check for destroyed objects matters right after `Kill`, when the
        // object may still be listed.
        std::vector<BotController*> out;
        for (SceneObject* c : w->Find(rally)->Children())
            if (auto* u = c->GetComponent<BotController>(); u && !c->IsDestroyed()) out.push_back(u);
        return out;
    }
    std::vector<std::string> Names(const char* rally = "Rally") {
        std::vector<std::string> out;
        for (BotController* u : Units(rally)) out.push_back(u->object().name);
        return out;
    }
    size_t UnitCount(const char* rally = "Rally") { return Units(rally).size(); }
    // The player barracks shown with its fields as set, and left to fill up.
    void FillPlayer() {
        w->Find("PlayerBarracks")->SetActive(true);
        // One cooldown for each unit and one to spare: capacity 4 gives 64 * 5 = 320 frames. The
        // capacity is read after the activation, which works it out. The assertion below leaves
        // only this helper when it fails; the calling test carries on.
        Frames(kCooldownFrames * (player->currentCapacity + 1));
        ASSERT_EQ(UnitCount(), static_cast<size_t>(player->currentCapacity));
    }
    // A unit dies as a unit reports it, and goes.
    void Kill(BotController* unit, bool isBackup = false) {
        // The report comes before `Destroy` because it reads the unit's spot and name. The name
        // alone tells the kind, so a template for advertisement units has to be called "UnitAD"
        // for this helper to work.
        player->DeathUnit(unit->pointBase.Get(), isBackup, unit->object().name == "UnitAD");
        w->scene().Destroy(&unit->object());
    }
    std::string TextOf(const std::string& path) { return w->Get<Text>(path)->text; }
    Prefs& prefs() { return w->world->prefs; }

    // Declared before `w` and therefore destroyed after it, so the world lets go of its store
    // before the directory object goes.
    TempDir dir;
    // Numbers the store files. A test that prepares a store by hand uses `loads + 1`, the name the
    // next `Load` will open.
    int loads = 0;
    // Stays in force for later loads until it is assigned again, so a loop that only calls `Load`
    // starts from the same values.
    std::vector<std::pair<std::string, int>> stored;
    std::unique_ptr<BuildingWorld> w;
    RecordingWaveController* level = nullptr;
    PlayerController* hero = nullptr;
    BarracksController* player = nullptr;
    BarracksController* enemy = nullptr;
};

TEST_F(BarracksTest, AnEnemyBarracksKeepsTheForceOfItsLevelsTableEntry) {
    struct Case {
        int level, capacity;
    };
    // The table is 2, 3, 5, 6 and level 1 takes its first entry, so level 3 gives 5. Level 9 is
    // past the end and keeps the last entry, 6.
    for (const Case& c : std::vector<Case>{{1, 2}, {3, 5}, {4, 6}, {9, 6}}) {
        SCOPED_TRACE(c.level);
        Load();
        enemy->SetCapacity(c.level);
        EXPECT_EQ(enemy->currentCapacity, c.capacity);
        EXPECT_EQ(TextOf("EnemyCount"), std::to_string(c.capacity));
        w->Find("EnemyBarracks")->SetActive(true);
        // Ten cooldowns are more than the six the largest force needs, so the count below also
        // shows that training stops at the capacity.
        Frames(kCooldownFrames * 10);
        // The scene gives this barracks an advertisement capacity of 1 as well, yet the whole
        // force must be regular units.
        EXPECT_EQ(Names("EnemyRally"), std::vector<std::string>(static_cast<size_t>(c.capacity), "EnemyUnit"));
        EXPECT_EQ(enemy->CurrentCountAllUnit(), c.capacity);
        EXPECT_FALSE(enemy->isStartSpawn);
        EXPECT_EQ(hero->CurrentCountArmy(), 0);
        // An enemy barracks saves nothing and starts no timer.
        EXPECT_FALSE(prefs().HasKey("CapacitySoldier"));
        EXPECT_FALSE(level->isStartTimer);
    }
}

TEST_F(BarracksTest, RegularUnitsComeFirstThenAdvertisementUnitsEachToAFreeSpot) {
    w->Find("PlayerBarracks")->SetActive(true);
    EXPECT_TRUE(w->Shown("WaveWindow"));
    // The label shows the capacity, 3 + 1, and not the living units, of which there are none yet.
    EXPECT_EQ(TextOf("Count"), "4");
    Frames(kCooldownFrames / 2);
    EXPECT_NEAR(w->Get<Image>("TimerImage")->FillAmount(), 0.5f, 0.05f);
    EXPECT_EQ(UnitCount(), 0u);
    // Half the cooldown has passed, so about 32 more frames bring the first unit. The tolerance of
    // 2 allows for the frame in which a wait starts or ends.
    EXPECT_NEAR(FramesUntil([&] { return UnitCount() == 1; }, 100), kCooldownFrames / 2, 2);
    BotController* first = Units()[0];
    // `FramesUntil` stops in the frame the unit appears, so it should still be exactly at `Spawn`.
    EXPECT_TRUE(first->object().transform.Position() == Vec3(8, 0, 1));
    EXPECT_EQ(first->_barracksController.Get(), player);
    EXPECT_EQ(first->mainBuildAttack.Get(), w->Find("March"));
    EXPECT_EQ(first->mainBuildPlayer.Get(), w->Find("HQPointPlayer"));
    EXPECT_EQ(first->_waveController.Get(), level);

    // Only three more units are due; the remaining cooldowns show that no fifth one follows.
    Frames(kCooldownFrames * 6);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Unit", "Unit", "Unit", "UnitAD"}));
    std::vector<SceneObject*> spots;
    for (BotController* u : Units()) spots.push_back(u->pointBase.Get());
    // Spots are taken from the end of the list, so the first unit gets P6 and the fourth P3.
    EXPECT_EQ(spots, (std::vector<SceneObject*>{w->Find("Rally/P6"), w->Find("Rally/P5"), w->Find("Rally/P4"),
                                                w->Find("Rally/P3")}));
    EXPECT_EQ(player->CurrentCountAllUnit(), 4);
    EXPECT_EQ(player->CurrentCountRegularUnit(), 3);
    EXPECT_EQ(player->currentCountADUnit, 1);
    EXPECT_FALSE(player->isStartSpawn);
    EXPECT_FLOAT_EQ(w->Get<Image>("TimerImage")->FillAmount(), 1);
    EXPECT_EQ(hero->CurrentCountArmy(), 4);
    EXPECT_EQ(TextOf("HUD/Army"), "4");
}

TEST_F(BarracksTest, TheEnableStepStartsTheWaveTimerAndTheWaveSlowsTraining) {
    // The scene leaves the list empty. Both barracks are added by hand so that the wave controller
    // can reach them.
    ASSERT_EQ(level->barracksControllers.size(), 0u);
    level->barracksControllers.emplace_back(player);
    level->barracksControllers.emplace_back(enemy);
    // A value other than 1, so that the check below proves the enable step has reset it.
    player->MultiplierCooldown(5);
    w->Find("PlayerBarracks")->SetActive(true);
    EXPECT_TRUE(level->isStartTimer);
    EXPECT_FLOAT_EQ(player->MultiplierCooldown(), 1);
    EXPECT_FLOAT_EQ(enemy->MultiplierCooldown(), 1);
    // 30 s of frames and two more, enough for the wave to start. The enemy barracks is still
    // inactive then, and its multiplier doubles all the same.
    Frames(30 * 64 + 2);
    EXPECT_TRUE(level->isStartWave);
    EXPECT_FLOAT_EQ(player->MultiplierCooldown(), 2);
    EXPECT_FLOAT_EQ(enemy->MultiplierCooldown(), 2);
}

TEST_F(BarracksTest, AMultiplierChangedDuringTheWaitActsOnThatWait) {
    w->Find("PlayerBarracks")->SetActive(true);
    Frames(kCooldownFrames / 2);
    // The time already waited is kept and only the length changes: 0.5 s of 1 s becomes 0.5 s of 2
    // s.
    player->MultiplierCooldown(2);
    Frames(1);
    // 0.5 / 2 = 0.25 of the wait is done. The remaining 1.5 s are the 96 frames expected next, and
    // a full doubled cooldown is 128.
    EXPECT_NEAR(w->Get<Image>("TimerImage")->FillAmount(), 0.25f, 0.05f);
    // Half of the doubled wait is still to come.
    EXPECT_NEAR(FramesUntil([&] { return UnitCount() == 1; }, 400), kCooldownFrames * 3 / 2, 2);
    // The next one waits the doubled cooldown from the start.
    EXPECT_NEAR(FramesUntil([&] { return UnitCount() == 2; }, 400), kCooldownFrames * 2, 2);
}

TEST_F(BarracksTest, AnUnreadableCapacityLeavesTheAdvertisementPlacesAndThePriceAsTheyAre) {
    // Must match the name `Load` forms from its increased counter, or the load would open an empty
    // store instead of this one.
    const fs::path next = dir / ("prefs" + std::to_string(loads + 1) + ".sqlite");
    {
        Prefs p;
        ASSERT_TRUE(p.Open(next));
        p.SetInt("CapacitySoldier", 5);
        p.SetInt("CapacitySoldierAD", 2);
        p.SetInt("CostSoldier", 300);
        ASSERT_TRUE(p.Commit());
    }
    Sql(next, "UPDATE prefs SET value = 'x' WHERE key = 'CapacitySoldier'");
    // Read now, because `Load` replaces the world that `player` points into.
    const int sceneCapacity = player->currentCapacityUnitPlayer;  // a fresh start's
    // If the scene's capacity were 5 as well, the check below could not tell a fresh value from
    // the stored one.
    ASSERT_NE(sceneCapacity, 5);
    // `stored` is empty here, so the load writes nothing over the prepared keys, and the barracks
    // reads them while the scene loads.
    Load(true);
    EXPECT_EQ(player->currentCapacityUnitPlayer, sceneCapacity);
    EXPECT_EQ(player->currentCapacityUnitADPlayer, 2);
    EXPECT_EQ(player->currentCost, 300);
    // Not a first start of this barracks: the tutorial's end is not its to write.
    EXPECT_FALSE(prefs().HasKey("TutorialEnd"));
    // Ends the world before the file is read directly; the fixture's pointers must not be used
    // from here on.
    w.reset();
    EXPECT_EQ(RawValue(next, "CapacitySoldierAD"), "integer 2");
    EXPECT_EQ(RawValue(next, "CostSoldier"), "integer 300");
    EXPECT_EQ(RawValue(next, "CapacitySoldier"), "text x");
}

TEST_F(BarracksTest, CapacitiesAtTheMostThereCanBeAddUpWithoutWrapping) {
    const int kMax = std::numeric_limits<int32_t>::max();
    // The plain sum would be 4 above the largest `int32_t`. The total is expected to stop at that
    // largest value instead of turning negative.
    stored = {{"CapacitySoldier", kMax - 1}, {"CapacitySoldierAD", 5}, {"CostSoldier", 10}};
    Load(true);
    EXPECT_EQ(player->currentCapacity, kMax);
    EXPECT_EQ(TextOf("BarracksWindow/Capacity"), "Total Number: " + std::to_string(kMax));
    hero->GetCoins(10);
    player->IncreaseUnits();  // past the barracks' maximum: nothing to buy
    EXPECT_EQ(player->currentCapacity, kMax);
    EXPECT_EQ(hero->CurrentMoney(), 10);
    // Only the total is limited; the saved regular capacity keeps its own value.
    EXPECT_EQ(prefs().GetInt("CapacitySoldier"), kMax - 1);
}

TEST_F(BarracksTest, ARegularPurchaseRaisesTheCapacityAndTrainsOneMoreAfterOneCooldown) {
    FillPlayer();
    // One coin short of the price of 100.
    hero->GetCoins(99);
    player->IncreaseUnits();  // short of the price: nothing, and no advertisement instead
    EXPECT_EQ(player->currentCapacity, 4);
    EXPECT_EQ(hero->CurrentMoney(), 99);
    EXPECT_EQ(w->sdk->Count("ShowRewardedAd"), 0u);

    // `GetCoins` adds to what is there, so 99 + 1 is exactly the price and the purchase must leave
    // 0.
    hero->GetCoins(1);
    player->IncreaseUnits();
    EXPECT_EQ(hero->CurrentMoney(), 0);
    EXPECT_EQ(player->currentCapacityUnitPlayer, 4);
    EXPECT_EQ(player->currentCapacity, 5);
    // 100 plus the `intervalCost` of 50. The regular capacity rises by the `intervalCapacity` of
    // 1.
    EXPECT_EQ(player->currentCost, 150);
    EXPECT_EQ(TextOf("BarracksWindow/Capacity"), "Total Number: 5");
    EXPECT_EQ(TextOf("BarracksWindow/Cost"), "150");
    EXPECT_EQ(TextOf("Count"), "5");
    EXPECT_EQ(prefs().GetInt("CapacitySoldier"), 4);
    EXPECT_EQ(prefs().GetInt("CapacitySoldierAD"), 1);
    EXPECT_EQ(prefs().GetInt("CostSoldier"), 150);
    EXPECT_EQ(prefs().GetInt("Money"), 0);
    // Training had stopped with all four units there, so the purchase has to start it again, and
    // the new unit takes one full cooldown.
    EXPECT_NEAR(FramesUntil([&] { return UnitCount() == 5; }, 200), kCooldownFrames, 2);
    EXPECT_EQ(Names().back(), "Unit");
    // Long enough for more units to appear if one purchase trained more than one.
    Frames(kCooldownFrames * 3);
    EXPECT_EQ(UnitCount(), 5u);
    EXPECT_EQ(hero->CurrentCountArmy(), 5);
}

TEST_F(BarracksTest, AnAdvertisementBuysOneMoreAdvertisementUnitAndReportsIt) {
    FillPlayer();
    // Drops what the load and the filling reported, so the list below holds only the events of
    // this press.
    w->analytics->Clear();
    player->IncreaseADUnits();
    EXPECT_TRUE(player->isClaimReward);
    EXPECT_EQ(w->analytics->AdLines(),
              std::vector<std::string>{"video_ads_available rewarded unit_for_reward success"});
    w->WatchAd();
    // The reward is taken up in a frame after the ad; until then the claim is still up.
    Frames(1);
    EXPECT_FALSE(player->isClaimReward);
    EXPECT_EQ(player->currentCapacityUnitADPlayer, 2);
    EXPECT_EQ(prefs().GetInt("CapacitySoldierAD"), 2);
    EXPECT_NEAR(FramesUntil([&] { return UnitCount() == 5; }, 200), kCooldownFrames, 2);
    EXPECT_EQ(Names().back(), "UnitAD");
    // At the advertisement limit the button asks for nothing.
    const size_t shows = w->sdk->Count("ShowRewardedAd");
    // The ad watched above is already in the count, so the comparison is with a count taken just
    // before this press and not with 0.
    player->IncreaseADUnits();
    EXPECT_EQ(w->sdk->Count("ShowRewardedAd"), shows);
    EXPECT_FALSE(player->isClaimReward);
}

TEST_F(BarracksTest, TheRewardReportNamesTheAdvertisementTemplateWithItsUnitType) {
    // The second template lists an `Animator` first, so the reported type has to be that of the
    // unit component and not simply that of the first component.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({ "name": "UnitAD", "components": [ { "type": "BotController" } ] })", "UnitAD (BotController)"},
        {R"({ "name": "MeleeAD", "components": [ { "type": "Animator" }, { "type": "MeleeSoldierController" } ] })",
         "MeleeAD (MeleeSoldierController)"},
    };
    for (const auto& [text, unitName] : cases) {
        SCOPED_TRACE(unitName);
        Load();
        // The template is put into the cache of the world just loaded, and `Template` keeps a
        // pointer to that entry. This has to follow `Load`, which replaces the cache along with
        // the world.
        player->unitPrefabAD = Template{"templates/test_reward_unit.json",
                                        &w->world->templates.Put("templates/test_reward_unit.json", text)};
        w->Find("PlayerBarracks")->SetActive(true);
        w->analytics->Clear();
        player->IncreaseADUnits();
        w->WatchAd();
        Frames(1);
        std::vector<std::string> reported;
        for (const auto& e : w->analytics->Events())
            if (e.name == "unit_for_reward") reported.push_back(std::get<std::string>(*e.params.Find("unit_name")));
        EXPECT_EQ(reported, std::vector<std::string>{unitName});
    }
}

TEST_F(BarracksTest, AClosedWindowKeepsNoAdvertisementUnitClaimed) {
    FillPlayer();
    player->ChangeBarracksWindow(true);
    player->ChangeBarracksWindow(true);
    // With no ad ready the claim remains pending, which leaves it to `CloseWindow` to take it
    // back.
    w->sdk->ready = false;
    player->IncreaseADUnits();
    ASSERT_TRUE(player->isClaimReward);
    player->CloseWindow();
    EXPECT_FALSE(w->Shown("BarracksWindow"));
    w->sdk->ready = true;
    w->Get<ClaimWindowProbe>("Other")->RequestReward();
    w->WatchAd();
    // Two cooldowns give a wrongly granted unit time to be trained, so the unit count below would
    // show it.
    Frames(kCooldownFrames * 2);
    EXPECT_EQ(w->Get<ClaimWindowProbe>("Other")->grants, 1);
    EXPECT_EQ(player->currentCapacityUnitADPlayer, 1);
    EXPECT_EQ(UnitCount(), 4u);
}

TEST_F(BarracksTest, AFallenUnitIsReplacedByOneOfItsOwnKindAfterOneCooldown) {
    for (const char* kind : {"Unit", "UnitAD"}) {
        SCOPED_TRACE(kind);
        Load();
        FillPlayer();
        BotController* fallen = nullptr;
        for (BotController* u : Units())
            if (u->object().name == kind) fallen = u;
        // Taken before `Kill`, since the unit is not to be used once it is destroyed. With several
        // units of the kind, the loop above leaves the one spawned last.
        SceneObject* spot = fallen->pointBase.Get();
        Kill(fallen);
        // The count falls at the death itself, from 4 to 3; the replacement comes a cooldown
        // later.
        EXPECT_EQ(player->CurrentCountAllUnit(), 3);
        EXPECT_EQ(hero->CurrentCountArmy(), 3);
        EXPECT_NEAR(FramesUntil([&] { return UnitCount() == 4; }, 200), kCooldownFrames, 2);
        EXPECT_EQ(Units().back()->object().name, kind);
        EXPECT_EQ(Units().back()->pointBase.Get(), spot);  // the freed spot is handed out first
        EXPECT_EQ(player->CurrentCountRegularUnit(), 3);
        EXPECT_EQ(player->currentCountADUnit, 1);
        EXPECT_EQ(hero->CurrentCountArmy(), 4);
    }
}

TEST_F(BarracksTest, ABackupUnitsDeathOnlyFreesItsSpotAndLowersTheArmy) {
    FillPlayer();
    PointsUnitsController* backup = w->Get<PointsUnitsController>("BackupRally");
    // The size is taken first so that the check depends only on the change the death makes.
    const size_t free = backup->emptyPoints.size();
    // No backup unit is needed for this: `DeathUnit` is given the spot and the two flags, not a
    // unit. The army falls from 4 to 3 while the barracks still counts its own 4, so no
    // replacement is due.
    player->DeathUnit(w->Find("BackupRally/P1"), true, false);
    EXPECT_EQ(backup->emptyPoints.size(), free + 1);
    EXPECT_EQ(backup->emptyPoints.back().Get(), w->Find("BackupRally/P1"));
    EXPECT_EQ(hero->CurrentCountArmy(), 3);
    EXPECT_EQ(player->CurrentCountAllUnit(), 4);
    EXPECT_EQ(player->CurrentCountRegularUnit(), 3);
    EXPECT_EQ(player->currentCapacity, 4);
    Frames(kCooldownFrames * 3);
    EXPECT_EQ(UnitCount(), 4u);
    EXPECT_FALSE(player->isStartSpawn);
}

TEST_F(BarracksTest, ADestroyedBarracksTrainsNothingUntilItStandsAgain) {
    FillPlayer();
    // Exactly the full health of 80, which brings the building down and makes it inactive.
    player->GetDamage(80);
    ASSERT_FALSE(w->Shown("PlayerBarracks"));
    // The units outlive their building, and a death is still counted while it is down. The missing
    // place is filled only after the building returns.
    Kill(Units()[0]);
    Frames(kCooldownFrames * 3);
    EXPECT_EQ(UnitCount(), 3u);
    w->Find("PlayerBarracks")->SetActive(true);
    EXPECT_EQ(player->HealthPoints(), 80);
    // A full cooldown is waited from the moment the building stands again; the time spent down
    // does not count.
    EXPECT_NEAR(FramesUntil([&] { return UnitCount() == 4; }, 200), kCooldownFrames, 2);
    Frames(kCooldownFrames * 3);
    EXPECT_EQ(UnitCount(), 4u);
}

TEST_F(BarracksTest, WindowLabelsShowMaxAtEachLimit) {
    struct Case {
        int regular, ad;
        std::string cost, adLabel;
        bool iconShown;
        float adLabelX, adLabelY;
    };
    // 10 and 2 are the scene's limits, and the two labels change independently. When the
    // advertisement label reads MAX, its icon goes and the label moves from (260, -90) to x 0 and
    // y -40, the height the scene gives `Cost`.
    for (const Case& c : std::vector<Case>{{3, 1, "100", "+1", true, 260, -90},
                                           {10, 1, "MAX", "+1", true, 260, -90},
                                           {3, 2, "100", "MAX", false, 0, -40},
                                           {10, 2, "MAX", "MAX", false, 0, -40}}) {
        SCOPED_TRACE(std::to_string(c.regular) + "+" + std::to_string(c.ad));
        Load();
        // Set while the barracks is inactive, because activation works out the total and the
        // labels from these fields. The fresh `Load` also brings back the label position and the
        // icon that an earlier case may have changed.
        player->currentCapacityUnitPlayer = c.regular;
        player->currentCapacityUnitADPlayer = c.ad;
        w->Find("PlayerBarracks")->SetActive(true);
        player->ChangeBarracksWindow(true);
        player->ChangeBarracksWindow(true);
        ASSERT_TRUE(w->Shown("BarracksWindow"));
        EXPECT_EQ(TextOf("BarracksWindow/Capacity"), "Total Number: " + std::to_string(c.regular + c.ad));
        EXPECT_EQ(TextOf("BarracksWindow/Cost"), c.cost);
        EXPECT_EQ(TextOf("BarracksWindow/UnitAD"), c.adLabel);
        EXPECT_EQ(w->Shown("BarracksWindow/IconAD"), c.iconShown);
        const Vec2 at = w->Get<RectTransform>("BarracksWindow/UnitAD")->AnchoredPosition();
        EXPECT_FLOAT_EQ(at.x, c.adLabelX);
        EXPECT_FLOAT_EQ(at.y, c.adLabelY);
    }
}

TEST_F(BarracksTest, AMoneyPurchaseAtTheTotalLimitIsRefusedWhileThePriceStillShows) {
    // 8 regular units are below their limit of 10, so the label still shows the price. The total
    // of 8 + 2 has reached 10, though, and that stops the purchase.
    player->currentCapacityUnitPlayer = 8;
    player->currentCapacityUnitADPlayer = 2;
    w->Find("PlayerBarracks")->SetActive(true);
    // Far more than the price, so the refusal cannot come from a lack of money.
    hero->GetCoins(1000);
    player->IncreaseUnits();
    EXPECT_EQ(hero->CurrentMoney(), 1000);
    EXPECT_EQ(player->currentCapacity, 10);
    EXPECT_EQ(player->currentCost, 100);
    EXPECT_EQ(TextOf("BarracksWindow/Cost"), "100");
    EXPECT_EQ(w->sdk->Count("ShowRewardedAd"), 0u);
}

TEST_F(BarracksTest, TheFirstBarracksInServiceEndsTheTutorialUnlessItIsTheHummers) {
    struct Case {
        TypeBarracks kind;
        std::vector<std::pair<std::string, int>> stored;
        bool tutorialEnded;
    };
    // A stored `TutorialEnd` of 0 counts the same as none. What marks a barracks as already in
    // service is its saved capacity, so the last case writes no end.
    const std::vector<Case> cases = {
        {TypeBarracks::Soldier, {}, true},
        {TypeBarracks::Soldier, {{"TutorialEnd", 0}}, true},
        {TypeBarracks::Tank, {}, true},
        {TypeBarracks::Hummer, {}, false},
        {TypeBarracks::Soldier, {{"CapacitySoldier", 3}}, false},  // in service before
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(EnumName(c.kind) + " with " + std::to_string(c.stored.size()) + " key(s) stored");
        stored = c.stored;
        Load();
        // Changed before the activation, because the kind forms the names of the keys that are
        // read and written then.
        player->_typeBarracks = c.kind;
        w->Find("PlayerBarracks")->SetActive(true);
        EXPECT_EQ(prefs().GetInt("TutorialEnd"), c.tutorialEnded ? 1 : 0);
        // The marker stays in view for as long as the tutorial has not ended.
        EXPECT_EQ(w->Shown("Marker"), !c.tutorialEnded);
        EXPECT_TRUE(prefs().HasKey("Capacity" + EnumName(c.kind)));
    }
}

TEST_F(BarracksTest, SavedCapacitiesAndPriceAreKeyedByTheUnitKind) {
    w->Find("PlayerBarracks")->SetActive(true);
    // Activation alone saves the scene's values under the kind's names; no purchase is needed.
    EXPECT_EQ(prefs().GetInt("CapacitySoldier"), 3);
    EXPECT_EQ(prefs().GetInt("CapacitySoldierAD"), 1);
    EXPECT_EQ(prefs().GetInt("CostSoldier"), 100);

    stored = {{"CapacitySoldier", 5}, {"CapacitySoldierAD", 2}, {"CostSoldier", 300}};
    Load();
    w->Find("PlayerBarracks")->SetActive(true);
    // 5 + 2 from the store, in place of the scene's 3 + 1.
    EXPECT_EQ(player->currentCapacity, 7);
    EXPECT_EQ(TextOf("Count"), "7");
    EXPECT_EQ(TextOf("BarracksWindow/Capacity"), "Total Number: 7");
    EXPECT_EQ(TextOf("BarracksWindow/Cost"), "300");
}

// A purchase in the barracks' first cooldown after a load runs a second training chain beside
// the first (the first-frame step clears the running flag); the later chain then finds every
// place taken. What it did not make must count for nothing, in the barracks and in the army.
TEST_F(BarracksTest, OnlyUnitsActuallyTrainedAreCounted) {
    // One regular place and no advertisement place, so that a single reward brings the capacity to
    // just 2 and the second chain has nothing left to fill.
    stored = {{"CapacitySoldier", 1}, {"CapacitySoldierAD", 0}, {"CostSoldier", 100}};
    // Active from the load on, with one frame run, which puts the reward below inside the first
    // cooldown.
    Load(true);
    player->RewardUnits();
    ASSERT_EQ(player->currentCapacity, 2);
    // Well past the two cooldowns that the units need, so both chains have run out before anything
    // is counted.
    Frames(kCooldownFrames * 6);
    EXPECT_EQ(UnitCount(), 2u);
    EXPECT_EQ(player->CurrentCountAllUnit(), 2);
    EXPECT_EQ(hero->CurrentCountArmy(), 2);
    EXPECT_EQ(TextOf("HUD/Army"), "2");
    // Destroyed and rebuilt one unit short, it trains the missing one.
    player->GetDamage(80);
    // Reported while the building is down, so the replacement can only come from the chain started
    // by the activation.
    Kill(Units()[0]);
    w->Find("PlayerBarracks")->SetActive(true);
    Frames(kCooldownFrames * 3);
    EXPECT_EQ(UnitCount(), 2u);
    EXPECT_EQ(hero->CurrentCountArmy(), 2);
}

TEST_F(BarracksTest, TheDumpNamesSideHealthKindCountsAndCapacity) {
    FillPlayer();
    // 30 off the full 80, so the dump has to tell the current `healthPoints` of 50 from the full
    // `health`, without `isDestroy` being set.
    player->GetDamage(30);
    nlohmann::json out;
    player->DumpState(out);
    EXPECT_EQ(out["building"]["side"], "Player");
    EXPECT_EQ(out["building"]["healthPoints"], 50);
    EXPECT_EQ(out["building"]["health"], 80);
    EXPECT_EQ(out["building"]["isDestroy"], false);
    EXPECT_EQ(out["barracks"]["kind"], "Soldier");
    EXPECT_EQ(out["barracks"]["currentCountAllUnit"], 4);
    EXPECT_EQ(out["barracks"]["currentCountRegularUnit"], 3);
    EXPECT_EQ(out["barracks"]["currentCountADUnit"], 1);
    EXPECT_EQ(out["barracks"]["currentCapacity"], 4);
}

}  // namespace
}  // namespace outpost::testing
