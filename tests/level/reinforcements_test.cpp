/*
 * Plays a small made-up level to check two ways units join the hero: a group the wave timer offers
 * in return for an advertisement, and a group revived around him. The scene is assembled as JSON
 * text whose objects refer to each other by name, so the names in the strings and in the tests
 * must agree. SetUp builds the world and links the wave controller to the backup window and to
 * both unit controllers. Most tests then run the timer to the offer, claim or close it, finish the
 * advertisement and compare the unit list with the hero's army count.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "buildings/BarracksController.h"
#include "buildings/BuildingScene.h"
#include "hero/PlayerController.h"
#include "level/BackupUnitsController.h"
#include "level/ReviveUnitsController.h"
#include "monetisation/AdsController.h"
#include "units/PointsUnitsController.h"

namespace outpost::testing {
namespace {

// Writes an object with n child points and a controller that lists them by path.
// Rally("BackupRally", 2) gives P1 at (1, 0, 10) and P2 at (2, 0, 10), listed as BackupRally/P1
// and BackupRally/P2. The separator goes before each entry but the first, so no trailing comma
// spoils the JSON.
std::string Rally(const std::string& name, int n) {
    std::string list, children;
    for (int i = 1; i <= n; ++i) {
        const std::string p = "P" + std::to_string(i);
        list += std::string(i > 1 ? ", " : "") + R"({ "ref": ")" + name + "/" + p + R"(" })";
        children += std::string(i > 1 ? ", " : "") + R"({ "name": ")" + p + R"(", "position": [)" + std::to_string(i) +
                    ", 0, 10] }";
    }
    return R"({ "name": ")" + name + R"(", "components": [ { "type": "PointsUnitsController", "allPoints": [)" + list +
           "] } ], \"children\": [" + children + "] }";
}

// The pairs share one order: index 0 is the regular variant and index 1 the stronger one, and
// randomUnit picks from them. Swapping one pair alone would show the wrong icon for the unit that
// arrives.
std::string Kind(int i) {
    const std::string n = std::to_string(i);
    return R"({ "unit": [ "templates/test_unit.json", "templates/test_unit_ad.json" ],
                "imageIcon": { "ref": "BackupWindow/Icon)" + n + R"(", "component": "Image" },
                "spritesIcon": [ "icon_unit_melee", "icon_unit_rocket" ],
                "countUnitText": { "ref": "BackupWindow/Count)" + n + R"(", "component": "Text" },
                "barrack": [ { "ref": "Barracks" }, { "ref": "Barracks" } ] })";
}

// Four kinds of backup over a barracks that trains nothing, the overlay layer the window hides,
// and two kinds of revive units of three each.
std::string Objects() {
    std::string kinds, window;
    // Each pass writes a kind together with the Icon and Count objects it refers to, so the
    // references hold if the limit changes.
    for (int i = 1; i <= 4; ++i) {
        kinds += std::string(i > 1 ? ", " : "") + Kind(i);
        window += std::string(i > 1 ? ", " : "") + R"({ "name": "Icon)" + std::to_string(i) +
                  R"(", "components": [ { "type": "Image" } ] }, { "name": "Count)" + std::to_string(i) +
                  R"(", "components": [ { "type": "Text" } ] })";
    }
    // Three points per rally are fewer than the units that may arrive: an offer of four kinds with
    // one to four units each brings 4 to 16, and a revive brings six. Level and Hero are referred
    // to here but come from the LevelScene text wrapped around this one.
    return Rally("BackupRally", 3) + "," + Rally("ReviveRally", 3) + "," + R"(
  { "name": "HQPlayer" }, { "name": "HQEnemy" }, { "name": "March" },
  { "name": "Overlay" },
  { "name": "BackupWindow", "active": false, "children": [ )" + window + R"( ] },
  { "name": "Barracks", "active": false, "components": [
      { "type": "BarracksController", "$refs": 0, "health": 80, "_typeBarracks": "Soldier",
        "unitPrefab": "templates/test_unit.json", "unitPrefabAD": "templates/test_unit_ad.json",
        "_pointsUnitsControllerBackUpUnits": { "ref": "BackupRally" } } ] },
  { "name": "Backup", "components": [ { "type": "BackupUnitsController", "backupUnits": [ )" + kinds + R"( ],
      "_pointsUnitsController": { "ref": "BackupRally" },
      "mainBuildPointPlayer": { "ref": "HQPlayer" }, "mainBuildPointEnemy": { "ref": "HQEnemy" },
      "targetMainBuild": { "ref": "March" }, "_waveController": { "ref": "Level" },
      "_playerController": { "ref": "Hero" }, "camerasUpLayer": [ { "ref": "Overlay" } ],
      "backupUnitsWindow": { "ref": "BackupWindow" } } ] },
  { "name": "Revive", "components": [ { "type": "ReviveUnitsController",
      "mainBuildPointPlayer": { "ref": "HQPlayer" }, "mainBuildPointEnemy": { "ref": "HQEnemy" },
      "targetMainBuild": { "ref": "March" }, "_waveController": { "ref": "Level" },
      "_playerController": { "ref": "Hero" },
      "reviveUnits": [
        { "unit": "templates/test_unit.json", "barrack": { "ref": "Barracks" },
          "pointsUnitsController": { "ref": "ReviveRally" }, "typeBarrack": "Soldier", "countUnit": 3 },
        { "unit": "templates/test_unit_ad.json", "barrack": { "ref": "Barracks" },
          "pointsUnitsController": { "ref": "ReviveRally" }, "typeBarrack": "RocketScientist", "countUnit": 3 } ] } ] }
)";
}

class ReinforcementsTest : public ::testing::Test {
protected:
    void SetUp() override { Load(1); }
    // Replaces the whole world, so the pointers below are found anew each time. A test may call it
    // again to start a round with nothing left over from the last.
    void Load(uint64_t seed) {
        w = std::make_unique<BuildingWorld>();
        // Seeded before the scene loads, so that draws made during loading repeat as well.
        w->world->random.Seed(seed);
        // The two templates differ in name, which is how a test later tells which variant was
        // spawned.
        const char* unit = R"({ "name": "Unit", "components": [ { "type": "BotController", "_typeBot": "Player", "health": 10 } ] })";
        const char* unitAD = R"({ "name": "UnitAD", "components": [ { "type": "BotController", "_typeBot": "Player", "health": 30 } ] })";
        w->world->templates.Put("templates/test_unit.json", unit);
        w->world->templates.Put("templates/test_unit_ad.json", unitAD);
        w->scene().LoadFromString(LevelScene(Objects()));
        level = w->Get<RecordingWaveController>("Level");
        backup = w->Get<BackupUnitsController>("Backup");
        hero = w->Get<PlayerController>("Hero");
        // The scene text leaves these links out of the wave controller, so they are set by hand
        // before the first frame runs.
        level->callForBackupWindow = w->Find("BackupWindow");
        level->_backupUnitsController = backup;
        level->_reviveUnitsController = w->Get<ReviveUnitsController>("Revive");
        Frames(1);
    }
    void Frames(int n) { Step(w->scene(), n, kDt); }
    // The level's timer run until it offers backup.
    void RunTimerToTheOffer() {
        level->StartTimerWave(false, 0.0f);
        // The limit of 3000 frames makes an offer that never comes fail at the assertion below
        // instead of looping for ever.
        for (int i = 0; i < 3000 && !w->Shown("BackupWindow"); ++i) Frames(1);
        ASSERT_TRUE(w->Shown("BackupWindow"));
        ASSERT_FALSE(w->Shown("Overlay"));
    }
    // Runs until the timer stops itself; by then an unanswered offer has been taken down too.
    void RunTimerOut() {
        for (int i = 0; i < 3000 && level->isStartTimer; ++i) Frames(1);
        ASSERT_FALSE(level->isStartTimer);
    }
    // Sums the counts of the latest draw. A new draw changes them, so compare with the spawned
    // units before the next offer.
    int Offered() const {
        int n = 0;
        for (const BackupUnits& kind : backup->backupUnits) n += kind.countUnit;
        return n;
    }

    // Owns everything the raw pointers below refer to.
    std::unique_ptr<BuildingWorld> w;
    RecordingWaveController* level = nullptr;
    BackupUnitsController* backup = nullptr;
    PlayerController* hero = nullptr;
};

TEST_F(ReinforcementsTest, EveryDrawKeepsToTwoStrongerKindsBeforeTheLastKindsRedraw) {
    for (uint64_t seed = 1; seed <= 300; ++seed) {
        SCOPED_TRACE(seed);
        // Reseeding for each round lets a failure be repeated from the seed in its trace.
        // UpdateText makes the draw as well as writing the texts.
        w->world->random.Seed(seed);
        backup->UpdateText();
        const auto& kinds = backup->backupUnits;
        int stronger = 0;
        // Stops short of the last kind, whose variant is not held to this rule. With draws 0 and 0
        // the third kind must be 1; with 1 and 1 it must be 0, which keeps the total at two.
        for (size_t k = 0; k + 1 < kinds.size(); ++k) {
            // From the third kind on, the stronger variant is given whenever fewer than two were.
            if (k >= 2) {
                EXPECT_EQ(kinds[k].randomUnit, stronger < 2 ? 1 : 0);
            }
            stronger += kinds[k].randomUnit;
        }
        EXPECT_LE(stronger, BackupUnitsController::kMaxStrongerUnits);
        EXPECT_LE(backup->countADUnits, BackupUnitsController::kMaxStrongerUnits);
        for (size_t k = 0; k < kinds.size(); ++k) {
            EXPECT_GE(kinds[k].countUnit, 1);
            EXPECT_LE(kinds[k].countUnit, 4);
            EXPECT_EQ(kinds[k].countUnitText->text, std::to_string(kinds[k].countUnit));
            // The icon has to match the variant drawn, since it tells the player what the claim
            // will bring.
            EXPECT_EQ(kinds[k].imageIcon->sprite, kinds[k].spritesIcon[static_cast<size_t>(kinds[k].randomUnit)]);
        }
    }
}

TEST_F(ReinforcementsTest, AClaimedOfferMarchesFromTheBackupSpotsAndAClosedOneGivesNothing) {
    RunTimerToTheOffer();
    // Closing without a claim must bring the overlay back and leave both the unit list and the
    // army empty.
    backup->CloseWindow();
    Frames(1);
    EXPECT_FALSE(w->Shown("BackupWindow"));
    EXPECT_TRUE(w->Shown("Overlay"));
    EXPECT_FALSE(backup->isClaimInterReward);
    EXPECT_TRUE(backup->backupUnitsList.empty());
    EXPECT_EQ(hero->CurrentCountArmy(), 0);

    // The next timer offers a new group, which the player claims.
    RunTimerOut();
    RunTimerToTheOffer();
    // Claiming only asks for the advertisement, under this placement name. The units come once it
    // has been watched and a frame has run.
    backup->ClaimReward();
    EXPECT_EQ(AdsController::State(*w->world).rewardedADPlacement, "claim_backup_units");
    w->WatchAd();
    Frames(1);
    const int offered = Offered();
    ASSERT_EQ(static_cast<int>(backup->backupUnitsList.size()), offered);
    EXPECT_EQ(hero->CurrentCountArmy(), offered);
    EXPECT_FALSE(backup->isClaimReward);
    EXPECT_FALSE(w->Shown("BackupWindow"));
    EXPECT_TRUE(w->Shown("Overlay"));
    SceneObject* rally = w->Find("BackupRally");
    // The list holds the units kind by kind. Here k is the kind the next unit should belong to and
    // left is how many of that kind are still to come: with counts 2 and 1, the first two units
    // are checked against kind 0 and the third against kind 1.
    size_t k = 0;
    int left = backup->backupUnits[0].countUnit;
    for (const Ref<BotController>& unit : backup->backupUnitsList) {
        while (left == 0) left = backup->backupUnits[++k].countUnit;
        --left;
        EXPECT_TRUE(unit->isBackupUnit);
        EXPECT_EQ(unit->backupUnit.Get(), backup);
        // Both the unit and its base point hang under the rally object, so the unit belongs to the
        // backup spots and not to the barracks.
        EXPECT_EQ(unit->object().Parent(), rally);
        EXPECT_EQ(unit->pointBase->Parent(), rally);
        EXPECT_EQ(unit->object().name, backup->backupUnits[k].randomUnit ? "UnitAD" : "Unit");
    }
}

TEST_F(ReinforcementsTest, AWinRemovesEveryBackupUnitAndTheArmyCountsThemNoMore) {
    RunTimerToTheOffer();
    backup->ClaimReward();
    w->WatchAd();
    Frames(1);
    ASSERT_FALSE(backup->backupUnitsList.empty());
    // Copied first, because RemoveAllUnits empties the list and the units are still needed for the
    // checks below.
    const std::vector<Ref<BotController>> called = backup->backupUnitsList;
    backup->RemoveAllUnits();
    EXPECT_TRUE(backup->backupUnitsList.empty());
    EXPECT_EQ(hero->CurrentCountArmy(), 0);
    for (const Ref<BotController>& unit : called) {
        EXPECT_TRUE(unit->isDie);
        // The units die and leave the field at once, but their objects live on for a while, so the
        // references can still be followed here.
        EXPECT_EQ(unit->transform().Position().x, -100000.0f);
    }
    Frames(400);  // the bodies are cleared away
    // A Ref tests false once its object has been destroyed.
    for (const Ref<BotController>& unit : called) EXPECT_FALSE(unit);
}

// The window the timer hides unanswered: the claim it left must not be granted by the next
// advertisement watched for anything else, and the layers it hid come back. Whether the
// advertisement was not ready, or was closed before its reward.
TEST_F(ReinforcementsTest, AnOfferTheTimerEndsKeepsNoClaimAndGivesTheLayersBack) {
    // Each round loads a fresh world, so a claim left by the first cannot affect the second.
    for (const bool ready : {false, true}) {
        SCOPED_TRACE(ready ? "closed early" : "not ready");
        Load(1);
        RunTimerToTheOffer();
        w->sdk->ready = ready;
        backup->ClaimReward();
        // Hiding the advertisement without giving its reward is what closing it early looks like
        // to the game.
        if (ready) w->sdk->Hidden(AdsController::adUnitReward(*w->world));
        // Made ready again so that the unrelated advertisement further down can play in both
        // rounds.
        w->sdk->ready = true;
        RunTimerOut();
        EXPECT_FALSE(w->Shown("BackupWindow"));
        EXPECT_TRUE(w->Shown("Overlay"));
        EXPECT_FALSE(backup->isClaimReward);
        // This reward belongs to another placement. If the old claim were still set, it would
        // bring the backup units here.
        AdsController::ShowRewardAD(*w->world, "increase_hp", false);
        w->WatchAd();
        Frames(2);
        EXPECT_TRUE(backup->backupUnitsList.empty());
        EXPECT_EQ(hero->CurrentCountArmy(), 0);
    }
}

// The advertisement claimed in the timer's last seconds is still playing when the timer ends:
// its reward, after the window has gone, brings the offer all the same.
TEST_F(ReinforcementsTest, AnOfferWatchedAsTheTimerEndsStillBringsItsUnits) {
    RunTimerToTheOffer();
    backup->ClaimReward();
    // The advertisement is left open while the timer runs out. Unlike the case above, the claim
    // has to survive the window, because a reward may still come.
    RunTimerOut();
    EXPECT_FALSE(w->Shown("BackupWindow"));
    EXPECT_TRUE(backup->isClaimReward);
    w->WatchAd();
    Frames(2);
    // The units must match the offer the player saw, so the timer's end may not draw the counts
    // again before the reward.
    EXPECT_EQ(static_cast<int>(backup->backupUnitsList.size()), Offered());
    EXPECT_EQ(hero->CurrentCountArmy(), Offered());
    EXPECT_FALSE(backup->isClaimReward);
}

// A timer stopped while its offer is open (a win starts the next timer at once): the next
// timer offers backup again, and the old offer goes with its claim.
TEST_F(ReinforcementsTest, ATimerStartedOverAnOpenOfferOffersBackupAgain) {
    RunTimerToTheOffer();
    w->sdk->ready = false;  // the claim waits for an advertisement that never comes
    backup->ClaimReward();
    w->sdk->ready = true;
    // Set by hand while the window is open and the claim is waiting, so the timer never reaches
    // the end that would normally clear both.
    level->isStartTimer = false;  // as a win leaves it
    level->StartTimerWave(false, 0.0f);
    // No frame runs between the start of the timer and these checks, so StartTimerWave itself has
    // to take the old offer down.
    EXPECT_FALSE(w->Shown("BackupWindow"));
    EXPECT_TRUE(w->Shown("Overlay"));
    EXPECT_FALSE(backup->isClaimReward);
    RunTimerToTheOffer();
}

TEST_F(ReinforcementsTest, AReviveBringsSixUnitsAroundTheHeroAndCountsOnlyThem) {
    // Moves the hero away from the origin and the rally points, so units placed around either of
    // those would fail the offset checks.
    hero->transform().SetPosition(Vec3(20, 0, -10));
    auto* barracks = w->Get<BarracksController>("Barracks");
    // Two units are on the barracks' count beforehand, which shows whether the revive adds to the
    // counters or overwrites them.
    barracks->CurrentCountRegularUnit(2);
    barracks->CurrentCountAllUnit(2);
    const int revived = level->_reviveUnitsController->SpawnReviveUnits();
    EXPECT_EQ(revived, 6);
    SceneObject* rally = w->Find("ReviveRally");
    // The rally object holds its three points as well as the six units.
    ASSERT_EQ(rally->Children().size(), 3u + 6u);
    int units = 0;
    for (SceneObject* child : rally->Children()) {
        auto* unit = child->GetComponent<BotController>();
        // The rally points have no BotController and are passed over.
        if (!unit) continue;
        ++units;
        // With the hero at x 20 and z -10, a unit may stand from 15 to 24 in x and from -15 to -6
        // in z.
        const Vec3 offset = child->transform.Position() - Vec3(20, 0, -10);
        EXPECT_GE(offset.x, -5.0f);
        EXPECT_LE(offset.x, 4.0f);
        EXPECT_GE(offset.z, -5.0f);
        EXPECT_LE(offset.z, 4.0f);
        EXPECT_EQ(unit->pointBase->Parent(), rally);
    }
    EXPECT_EQ(units, 6);
    EXPECT_EQ(level->activePlayerUnits.size(), 6u);
    EXPECT_EQ(hero->CurrentCountArmy(), 6);
    // Both revive entries name the same barracks, so its regular count takes all six, although the
    // second entry has another type.
    EXPECT_EQ(barracks->CurrentCountRegularUnit(), 2 + 6);
    // The barracks' own two and the six revived, not the regular counter added once more.
    EXPECT_EQ(barracks->CurrentCountAllUnit(), 2 + 6);
}

}  // namespace
}  // namespace outpost::testing
