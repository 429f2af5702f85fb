/*
 * Steps a mine through its production cycles at a fixed frame time and checks what it spawns,
 * stores, hands over and saves. Two counts run through the tests: pieces spawned, which decide
 * when a cycle must stop, and pieces arrived on the stack, which the hero can take. They differ
 * while pieces are flying. The fixture writes stored keys, loads a scene with a player mine, an
 * enemy mine or both, and then lets time pass or puts the hero into a mine's zone. Timing checks
 * depend on the frame length and the rates in the scene.
 */
#include <gtest/gtest.h>

#include <limits>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "BuildingScene.h"
#include "buildings/MineController.h"
#include "hero/PlayerController.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace outpost::testing {
namespace {

// 1/50 s frames: one physics step each.
constexpr float kFrame = 0.02f;
// Frames in a second, the inverse of kFrame. The two must be changed together, since limits in
// frames and Seconds are worked out from this one.
constexpr int kPerSecond = 50;

// A mine of 12 places making 5 pieces a cycle at 60 a minute: a cycle waits 3 s and spawns
// over 2 s. A piece needs about 0.7 s from the door to the first waypoint, so the last two
// of a full mine are both on their way when the twelfth is spawned.
std::string MineObjects(bool playerActive, bool enemyActive) {
    // Shared by both mines, so any difference in their behaviour comes from the side they are on.
    // One upgrade takes capacity from 12 to 18, the rate from 60 to 66 and, when paid with money,
    // the cost from 50 to 75.
    const std::string mineFields = R"("health": 60, "countResourceMining": 5,
        "resourcePrefab": ["templates/test_mine_piece.json"],
        "currentPerMinuteResource": 60, "intervalPerMinuteResource": 6, "currentCost": 50, "intervalCost": 25,
        "currentCapacityMine": 12, "intervalCapacity": 6)";
    return std::string(R"(
  { "name": "Label", "components": [ { "type": "Text" } ] },
  { "name": "MineWindow", "active": false, "children": [
      { "name": "Capacity", "components": [ { "type": "Text" } ] },
      { "name": "Rate", "components": [ { "type": "Text" } ] },
      { "name": "Level", "components": [ { "type": "Text" } ] },
      { "name": "Cost", "components": [ { "type": "Text" } ] },
      { "name": "Button", "components": [ { "type": "Image" } ] },
      { "name": "TextAD" }, { "name": "TextCoin" } ] },
  { "name": "Mine", "active": )") +
           (playerActive ? "true" : "false") + R"(, "position": [10, 0, 0], "components": [
      { "type": "MineController", "$refs": 0, )" + mineFields + R"(,
        "currentResourceText": { "ref": "Label" }, "inventoryMine": { "ref": "Mine/Stack" },
        "positionMovementResource": [ { "ref": "Mine/Out" }, { "ref": "Mine/Over" } ],
        "spawnResourcePlace": { "ref": "Mine/Door" }, "mineWindow": { "ref": "MineWindow" },
        "currentInformationCapacity": { "ref": "MineWindow/Capacity" },
        "currentInformationMining": { "ref": "MineWindow/Rate" }, "currentLevelText": { "ref": "MineWindow/Level" },
        "costText": { "ref": "MineWindow/Cost" }, "button": { "ref": "MineWindow/Button" },
        "textAD": { "ref": "MineWindow/TextAD" }, "textCoin": { "ref": "MineWindow/TextCoin" },
        "rewardButtonSprite": "ad_face", "regularButtonSprite": "coin_face" } ],
    "children": [
      { "name": "Stack", "position": [1, 0, -1] },
      { "name": "Door", "position": [0, 0.5, 0] },
      { "name": "Out", "position": [0, 2.5, 2] },
      { "name": "Over", "position": [1, 2.5, -1] },
      { "name": "Zone", "layer": "Building", "position": [0, 0, -4],
        "components": [ { "type": "BoxCollider", "size": [3, 2, 2], "center": [0, 1, 0], "isTrigger": true } ] } ] },
  { "name": "EnemyMine", "active": )" +
           (enemyActive ? "true" : "false") + R"(, "position": [-10, 0, 40], "components": [
      { "type": "MineController", "$refs": 0, "_typeBuildings": "Enemy", )" + mineFields + R"(,
        "inventoryMine": { "ref": "EnemyMine" } } ],
    "children": [ { "name": "Zone", "layer": "Building", "position": [0, 0, -4],
        "components": [ { "type": "BoxCollider", "size": [3, 2, 2], "center": [0, 1, 0], "isTrigger": true } ] } ] }
)";
}

class MineTest : public ::testing::Test {
protected:
    void SetUp() override { Load(); }
    // Either mine can be left inactive in the scene, so a test can see which of them touches the
    // store. Pointers from an earlier load are no longer valid afterwards.
    void Load(bool playerActive = true, bool enemyActive = false) {
        w = std::make_unique<BuildingWorld>(dir / ("prefs" + std::to_string(++loads) + ".sqlite"));
        // The template is put in place before the scene loads, under the path that the mines name
        // in resourcePrefab.
        w->world->templates.Put("templates/test_mine_piece.json",
                                R"({ "name": "Piece", "components": [ { "type": "ResourceController", "typeResource": "InventoryResource" } ] })");
        // The mine reads its saved group as it starts, so the keys must be there before the scene
        // is.
        for (const auto& [key, value] : stored) prefs().SetInt(key, value);
        w->scene().LoadFromString(LevelScene(MineObjects(playerActive, enemyActive)));
        hero = w->Get<PlayerController>("Hero");
        mine = w->Get<MineController>("Mine");
        enemy = w->Get<MineController>("EnemyMine");
    }
    void Frames(int n) { Step(w->scene(), n, kFrame); }
    // Adding a half rounds to the nearest frame. Without it, a product such as 1.1 times 50 could
    // come out just under 55 and lose a frame.
    void Seconds(float s) { Frames(static_cast<int>(s * kPerSecond + 0.5f)); }
    // Frames until `done` holds, at most `limit`; the count taken, or limit + 1.
    int FramesUntil(const std::function<bool()>& done, int limit) {
        // The condition is tested after each frame and not before the first, so the smallest
        // result is 1 even if it already held.
        for (int i = 1; i <= limit; ++i) {
            Frames(1);
            if (done()) return i;
        }
        return limit + 1;
    }
    // Moving the hero takes effect with the physics step of the frame that follows, which is when
    // the mine's trigger notices him.
    void PlaceHero(const Vec3& at) {
        hero->transform().SetPosition(at);
        Frames(1);
    }
    // The pieces under the mine's stack that are still there.
    int LivePieces() {
        int n = 0;
        // A destroyed piece can still be listed among the children, so it is skipped and not
        // counted as stock.
        for (SceneObject* c : w->Find("Mine/Stack")->Children()) n += c->IsDestroyed() ? 0 : 1;
        return n;
    }
    // Compares the pieces that have arrived, not those spawned, so it holds only once the last one
    // has landed.
    bool Full() { return mine->CurrentResource() == mine->currentCapacityMine; }
    std::string TextOf(const std::string& path) { return w->Get<Text>(path)->text; }
    Prefs& prefs() { return w->world->prefs; }

    // The mine's position (10, 0, 0) plus its Zone child's offset (0, 0, -4), the middle of the
    // trigger on the ground.
    const Vec3 kAtMine{10, 0, -4};
    TempDir dir;
    int loads = 0;
    std::vector<std::pair<std::string, int>> stored;
    std::unique_ptr<BuildingWorld> w;
    PlayerController* hero = nullptr;
    MineController* mine = nullptr;
    MineController* enemy = nullptr;
};

TEST_F(MineTest, CyclesOfFiveFillTwelvePlacesWithFiveFiveTwoThenStopAndShowFull) {
    // Spawns within a cycle are 0.4 s apart, cycles 3 s: a gap of over a second starts a cycle.
    std::vector<int> spawnsPerCycle;
    // Far enough in the past that the first spawn counts as a new cycle. That adds the first entry
    // before back() is used on the list.
    int lastSpawnFrame = -1000;
    int fullAtStored = -1, fullAtSpawned = -1;
    // Starts as true, so the test fails if the twelfth spawn is never seen.
    bool labelFullWhenTwelfthSpawned = true;
    // Three cycles of 3 s waiting and up to 2 s spawning need about 15 s. The rest of the 40 s
    // would reveal a fourth cycle.
    for (int i = 0; i < 40 * kPerSecond; ++i) {
        const int spawnedBefore = mine->CurrentResourceTemp();
        Frames(1);
        if (mine->CurrentResourceTemp() > spawnedBefore) {
            if (i - lastSpawnFrame > kPerSecond) spawnsPerCycle.push_back(0);
            spawnsPerCycle.back() += mine->CurrentResourceTemp() - spawnedBefore;
            lastSpawnFrame = i;
        }
        if (spawnedBefore < 12 && mine->CurrentResourceTemp() == 12) labelFullWhenTwelfthSpawned = TextOf("Label") == "Full";
        // Only the first frame with the full label is recorded. The label turns before the stack
        // is complete, so both counts are kept for that moment.
        if (fullAtStored < 0 && TextOf("Label") == "Full") {
            fullAtStored = mine->CurrentResource();
            fullAtSpawned = mine->CurrentResourceTemp();
        }
    }
    EXPECT_EQ(spawnsPerCycle, (std::vector<int>{5, 5, 2}));
    // Twelve places take 5, 5 and then only 2 pieces. With no place left, no further cycle is
    // begun.
    EXPECT_FALSE(mine->IsStartMining());
    EXPECT_FALSE(labelFullWhenTwelfthSpawned);
    // The first arrival after the twelfth spawn: the eleventh piece, the twelfth still flying.
    EXPECT_EQ(fullAtStored, 11);
    EXPECT_EQ(fullAtSpawned, 12);
    EXPECT_EQ(mine->CurrentResource(), 12);
    EXPECT_EQ(LivePieces(), 12);
    EXPECT_EQ(TextOf("Label"), "Full");
}

TEST_F(MineTest, TheHeroTakesTheWholeStackAndANewCycleStartsAtOnce) {
    // Set by hand, so that the 0 found after the collection must have been written by it.
    prefs().SetInt("MainBuildActivate", 1);
    ASSERT_LT(FramesUntil([&] { return Full(); }, 40 * kPerSecond), 40 * kPerSecond);
    Frames(kPerSecond);  // the last piece settles into its slot
    PlaceHero(kAtMine);
    EXPECT_EQ(hero->CurrentResource(), 12);
    EXPECT_EQ(mine->CurrentResource(), 0);
    // The spawned count has to fall together with the stock; if it stayed at 12, the mine would
    // still seem full and start no cycle.
    EXPECT_EQ(mine->CurrentResourceTemp(), 0);
    EXPECT_EQ(LivePieces(), 0);
    // The next piece goes to the first slot again, not to where the old stack ended.
    EXPECT_EQ(mine->GetCurrentPostion(), Vec3(0.3f, 0, 0));
    EXPECT_EQ(TextOf("Label"), "0/12");
    // The first collection moves the tutorial's guidance off the mine.
    EXPECT_EQ(prefs().GetInt("MainBuildActivate"), 0);
    EXPECT_TRUE(mine->IsStartMining());
    // The new cycle's first wait is the whole delay less 2 s.
    EXPECT_NEAR(FramesUntil([&] { return mine->CurrentResourceTemp() == 1; }, 10 * kPerSecond), 3 * kPerSecond, 2);
}

TEST_F(MineTest, AHeroStayingAtTheMineCollectsEveryThreeSecondsAndNothingFromAnEnemyMine) {
    Load(true, true);
    // Stops with at least four pieces of the first cycle on the stack, so that there is stock to
    // take while a later piece is still to come.
    ASSERT_LT(FramesUntil([&] { return mine->CurrentResource() >= 4; }, 10 * kPerSecond), 10 * kPerSecond);
    PlaceHero(kAtMine);
    const int first = hero->CurrentResource();
    EXPECT_GE(first, 4);
    // The pieces of the cycle still under way arrive while the hero waits out its 3 s.
    Seconds(2.0f);
    const int stockAfterTwoSeconds = mine->CurrentResource();
    EXPECT_GT(stockAfterTwoSeconds, 0);
    EXPECT_EQ(hero->CurrentResource(), first);
    // With the frame in PlaceHero this makes a little over 3.1 s since the first collection, just
    // past the interval and well short of another one.
    Seconds(1.1f);
    EXPECT_EQ(hero->CurrentResource(), first + stockAfterTwoSeconds);
    // An enemy mine hands nothing over.
    PlaceHero(Vec3(-10, 0, 36));
    Seconds(4.0f);
    EXPECT_EQ(hero->CurrentResource(), first + stockAfterTwoSeconds);
}

TEST_F(MineTest, StackingSlotsRunTenToARowSixRowsToALayer) {
    struct Case {
        int advances;
        Vec3 slot;
    };
    // Slots are 0.3 apart in x and z and 0.19 in y. Nine advances reach the tenth place at x 3.0,
    // the tenth starts a new row at z 0.3. Place 59 ends the sixth row at z 1.5, and the sixtieth
    // advance goes back to the first place one layer up.
    const Case cases[] = {
        {0, {0.3f, 0, 0}},     {9, {3.0f, 0, 0}},       {10, {0.3f, 0, 0.3f}},
        {59, {3.0f, 0, 1.5f}}, {60, {0.3f, 0.19f, 0}},  {120, {0.3f, 0.38f, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.advances);
        // Every case starts from the first slot, so the number of advances alone decides where it
        // ends.
        mine->currentPositionX = 0.3f;
        mine->currentPositionY = mine->currentPositionZ = 0;
        for (int i = 0; i < c.advances; ++i) mine->ChangePositionResource();
        const Vec3 slot = mine->GetCurrentPostion();
        // The slots are reached by adding steps, so small rounding errors build up and exact
        // equality would be too strict.
        EXPECT_NEAR(slot.x, c.slot.x, 1e-5);
        EXPECT_NEAR(slot.y, c.slot.y, 1e-5);
        EXPECT_NEAR(slot.z, c.slot.z, 1e-5);
    }
}

TEST_F(MineTest, AnUpgradeAtTheMostThereCanBeStaysThere) {
    const int kMax = std::numeric_limits<int32_t>::max();
    // Each value sits where a plain addition would overflow: the capacity would gain 6, the rate 6
    // from one below the limit, and the level 1. All three have to stop at the limit.
    stored = {{"Capacity", kMax}, {"PerMinute", kMax - 1}, {"LevelMine", kMax}, {"CostMineLeveling", 50}};
    Load();
    // Exactly the stored price, so the upgrade is paid with money and happens within the call.
    hero->CurrentMoney(50);
    mine->StartLevelingMine();
    EXPECT_EQ(mine->currentCapacityMine, kMax);
    EXPECT_EQ(mine->currentPerMinuteResource, kMax);
    EXPECT_EQ(mine->currentLevel, kMax);
    // At this rate the delay is 60 divided by about 2.1 billion, times 5. It is tiny but must not
    // become zero or negative, as it would with a rate that had wrapped round.
    EXPECT_GT(mine->delayMining, 0.0f);
    EXPECT_EQ(TextOf("MineWindow/Level"), "Level " + std::to_string(kMax));
    EXPECT_EQ(prefs().GetInt("LevelMine"), kMax);
    Frames(30);  // and it mines on
}

TEST_F(MineTest, AnUpgradeForMoneyRaisesThePriceAndOneForAnAdvertisementKeepsIt) {
    struct Case {
        const char* name;
        int money;
        int moneyAfter;
        int costAfter;
        size_t adsShown;
    };
    // One coin decides the route. At 50 the money goes and the price rises by 25; at 49 the money
    // stays, one ad is shown and the price stays at 50.
    const Case cases[] = {
        {"money exactly the price", 50, 0, 75, 0},
        {"money short: a rewarded ad", 49, 49, 50, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load();
        // Waits until the mine is full and its cycle has ended, so that a cycle still running
        // can't blur the check after the upgrade.
        ASSERT_LT(FramesUntil([&] { return Full() && !mine->IsStartMining(); }, 40 * kPerSecond), 40 * kPerSecond);
        hero->CurrentMoney(c.money);
        mine->StartLevelingMine();
        EXPECT_EQ(w->sdk->Count("ShowRewardedAd"), c.adsShown);
        if (c.adsShown) {
            // Until the ad is watched nothing has been granted; the frame after it polls the claim
            // and applies the upgrade.
            EXPECT_EQ(mine->currentLevel, 1);
            w->WatchAd();
            Frames(1);
        }
        EXPECT_FALSE(mine->isClaimReward);
        EXPECT_EQ(hero->CurrentMoney(), c.moneyAfter);
        EXPECT_EQ(mine->currentCost, c.costAfter);
        EXPECT_EQ(mine->currentCapacityMine, 18);
        EXPECT_EQ(mine->currentPerMinuteResource, 66);
        // At 66 a minute a cycle of 5 takes about 4.55 s in place of 5, so the delay has to be
        // worked out again with each upgrade.
        EXPECT_FLOAT_EQ(mine->delayMining, 60.0f / 66 * 5);
        EXPECT_EQ(TextOf("MineWindow/Level"), "Level 2");
        EXPECT_EQ(TextOf("MineWindow/Capacity"), "18");
        EXPECT_EQ(TextOf("MineWindow/Rate"), "66");
        EXPECT_EQ(prefs().GetInt("Capacity"), 18);
        EXPECT_EQ(prefs().GetInt("PerMinute"), 66);
        EXPECT_EQ(prefs().GetInt("LevelMine"), 2);
        EXPECT_EQ(prefs().GetInt("CostMineLeveling"), c.costAfter);
        // A full mine waits for the next hand-over, upgraded or not.
        Seconds(10);
        EXPECT_FALSE(mine->IsStartMining());
        // There are now 18 places for 12 pieces, yet nothing is spawned in ten seconds, because
        // the upgrade does not start a cycle.
        EXPECT_EQ(mine->CurrentResourceTemp(), 12);
    }
}

TEST_F(MineTest, TheMineGroupKeysAreWrittenOnceReadBackAndNeverTouchedByAnEnemyMine) {
    Frames(1);
    EXPECT_TRUE(hero->IsUnlockMine());
    // On an empty store the mine writes the scene's values, so the four keys exist from the first
    // start on.
    EXPECT_EQ(prefs().GetInt("Capacity"), 12);
    EXPECT_EQ(prefs().GetInt("PerMinute"), 60);
    EXPECT_EQ(prefs().GetInt("LevelMine"), 1);
    EXPECT_EQ(prefs().GetInt("CostMineLeveling"), 50);
    EXPECT_FLOAT_EQ(mine->delayMining, 5.0f);

    stored = {{"Capacity", 30}, {"PerMinute", 12}, {"LevelMine", 4}, {"CostMineLeveling", 200}};
    Load();
    Frames(1);
    EXPECT_EQ(mine->currentCapacityMine, 30);
    EXPECT_EQ(mine->currentPerMinuteResource, 12);
    EXPECT_EQ(mine->currentLevel, 4);
    EXPECT_EQ(mine->currentCost, 200);
    // 60 divided by 12 a minute, times 5 pieces, gives 25 s. The stored rate replaces the scene's
    // before the delay is worked out.
    EXPECT_FLOAT_EQ(mine->delayMining, 25.0f);
    EXPECT_EQ(TextOf("MineWindow/Level"), "Level 4");
    EXPECT_EQ(TextOf("Label"), "0/30");

    // With the store, the keys say 30 and 12 while the enemy mine must keep the scene's 12 and 60.
    // Without it, no key may appear.
    for (bool withStore : {false, true}) {
        SCOPED_TRACE(withStore);
        stored.clear();
        if (withStore) stored = {{"Capacity", 30}, {"PerMinute", 12}};
        // The player's mine is left inactive, so anything written or unlocked here could only come
        // from the enemy mine.
        Load(false, true);
        Seconds(20);
        EXPECT_EQ(prefs().HasKey("LevelMine"), false);
        EXPECT_EQ(prefs().HasKey("Capacity"), withStore);
        EXPECT_EQ(enemy->currentCapacityMine, 12);
        EXPECT_EQ(enemy->currentPerMinuteResource, 60);
        EXPECT_EQ(enemy->CurrentResourceTemp(), 0);
        EXPECT_FALSE(hero->IsUnlockMine());
    }
}

// A damaged store can hold a rate of 0 or below; read as it is, a cycle would wait forever.
TEST_F(MineTest, AStoredRateOfZeroOrBelowReadsTheScenesRateAndTheMineProduces) {
    for (int rate : {0, -5}) {
        SCOPED_TRACE(rate);
        stored = {{"Capacity", 12}, {"PerMinute", rate}, {"LevelMine", 1}, {"CostMineLeveling", 50}};
        Load();
        // Longer than the first wait of 3 s at the scene's rate, so some pieces must have been
        // spawned by then.
        Seconds(6);
        EXPECT_EQ(mine->currentPerMinuteResource, 60);
        EXPECT_FLOAT_EQ(mine->delayMining, 5.0f);
        EXPECT_GT(mine->CurrentResourceTemp(), 0);
        EXPECT_EQ(prefs().GetInt("PerMinute"), rate);  // a reading never writes
    }
}

// Destroying the mine hides it, which stops its cycle with the cycle's flag still set.
TEST_F(MineTest, AMineDestroyedDuringACycleProducesAgainOnceRebuilt) {
    Seconds(2);  // inside the first cycle's wait
    ASSERT_TRUE(mine->IsStartMining());
    // The mine's whole health in one hit, so it falls and is hidden at once.
    mine->GetDamage(60);
    ASSERT_FALSE(w->Shown("Mine"));
    Seconds(10);
    EXPECT_EQ(mine->CurrentResourceTemp(), 0);
    // Showing the mine again stands for the rebuilding. The flag left over from the stopped cycle
    // must not keep a new one from starting, or the stack would never fill.
    w->Find("Mine")->SetActive(true);
    EXPECT_LT(FramesUntil([&] { return Full(); }, 30 * kPerSecond), 30 * kPerSecond);
    EXPECT_EQ(TextOf("Label"), "Full");
}

// Pieces on their way when the mine is hidden are hidden with it and never arrive.
TEST_F(MineTest, ARebuiltMineCountsOnlyThePiecesItHoldsAndFillsItsWholeCapacity) {
    // The difference between spawned and arrived pieces is the number in flight, so the mine is
    // brought down with exactly two on their way.
    ASSERT_LT(FramesUntil([&] { return mine->CurrentResourceTemp() - mine->CurrentResource() == 2; }, 10 * kPerSecond),
              10 * kPerSecond);
    const int held = mine->CurrentResource();
    mine->GetDamage(60);
    Seconds(1);
    w->Find("Mine")->SetActive(true);
    // The spawned count is set back to the stored one as the mine is shown, before any frame runs.
    // Were the two lost pieces still counted, spawning would stop at 12 with only 10 ever
    // arriving, and the mine would never be full.
    EXPECT_EQ(mine->CurrentResourceTemp(), held);
    Frames(1);
    EXPECT_EQ(LivePieces(), held);
    EXPECT_LT(FramesUntil([&] { return Full(); }, 30 * kPerSecond), 30 * kPerSecond);
    // The stack holds as many real pieces as the count says, so the lost ones were neither kept
    // nor counted twice.
    EXPECT_EQ(LivePieces(), 12);
}

}  // namespace
}  // namespace outpost::testing
