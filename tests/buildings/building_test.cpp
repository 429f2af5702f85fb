/*
 * Runs small scenes through the building code and checks what a player would see and what the
 * store keeps. The fixture builds a new world and store for each load, writes the chosen keys
 * first, then loads the scene and fetches pointers into it, so pointers from an earlier load must
 * not be used. The tests then act directly on buildings, hero and window, and step frames by hand
 * where an effect waits for a poll or a running sequence. The probe building supplies the window,
 * price and claim that the shared base class works on.
 */
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "BuildingScene.h"
#include "buildings/CompleteBuildingController.h"
#include "construction/BuildController.h"
#include "hero/CameraController.h"
#include "hero/MovementPlayer.h"
#include "hero/PlayerController.h"
#include "level/SaveKeys.h"
#include "platform/render/CameraRig.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

namespace outpost::testing {
namespace {

// A player building with an upgrade window, made the way every building's window is: a zone
// entry point, one paid action, its price on the button.
class UpgradeProbe : public CompleteBuildingController {
public:
    Ref<SceneObject> shopWindow;
    Ref<SceneObject> textAD;
    Ref<SceneObject> textCoin;
    Ref<Image> button;
    Ref<Text> costText;
    // The price of the next upgrade. PayUpgrade raises it by intervalCost when money pays: 100
    // becomes 150.
    int currentCost = 0;
    int intervalCost = 0;
    int level = 0;
    // True while an upgrade has been asked for by ad and not yet granted. It must fall with the
    // window, or a later ad could pay for it.
    bool isClaimReward = false;

    void ChangeShopWindow(bool isOpen) { ChangeBuildingWindow(isOpen); }
    // The payment choice lies in PayUpgrade: with enough money the reward callback runs at once,
    // otherwise the claim is set and a rewarded ad is requested. The callback captures this, so
    // the probe has to outlive the payment.
    void Upgrade() {
        PayUpgrade(currentCost, intervalCost, isClaimReward, "leveling_buildings", [this] { RewardLeveling(); });
    }
    // Both ways of paying end here. The price is left alone, which is why an upgrade paid by ad
    // does not make the next one dearer.
    void RewardLeveling() {
        // Clearing the claim here keeps later polls from granting the same ad a second time.
        isClaimReward = false;
        ++level;
        if (_playerController) _playerController->UpdateText();
        UpdateText();
    }
    // Hands the window's parts to the base class, which picks the face from the price and the
    // hero's money. When money is short, costText keeps its previous text.
    void UpdateText() override {
        UpdateButtonFace(currentCost, costText.Get(), textAD.Get(), textCoin.Get(), button.Get());
    }

    // The scene loader can fill only what is registered here. level and isClaimReward are left out
    // because they are state of the run and start from their initialisers.
    static void Reflect(Reflection<UpgradeProbe>& r) {
        r.Base<CompleteBuildingController>();
        r.Field("shopWindow", &UpgradeProbe::shopWindow);
        r.Field("textAD", &UpgradeProbe::textAD);
        r.Field("textCoin", &UpgradeProbe::textCoin);
        r.Field("button", &UpgradeProbe::button);
        r.Field("costText", &UpgradeProbe::costText);
        r.Field("currentCost", &UpgradeProbe::currentCost);
        r.Field("intervalCost", &UpgradeProbe::intervalCost);
    }

protected:
    SceneObject* WindowObject() const override { return shopWindow.Get(); }
    // Called by the base class as the window closes. A building with several paid actions would
    // have to clear each of its claims here.
    void ClearRewardClaims() override { isClaimReward = false; }
    // The grant is polled and not made inside the ad callback, so tests step one frame after
    // WatchAd before they look for the reward.
    void GrantConfirmedRewards() override { PollReward(isClaimReward, [this] { RewardLeveling(); }); }
};

// A list of scene objects without enclosing brackets, passed to LevelScene to be joined to the
// level. Shop and PlayerHQ name no _typeBuildings and behave as player buildings; the two enemy
// ones name it. The HQs have no bar or text, so damage must also work without them.
const char* const kBuildings = R"(
  { "name": "Tutorial" },
  { "name": "EnemyDefender", "components": [ { "type": "DefenceProbe" } ] },
  { "name": "PlayerDefender", "components": [ { "type": "DefenceProbe" } ] },
  { "name": "SiteShop", "active": false, "components": [ { "type": "BuildController", "neededResource": 4,
      "currentResourceText": { "ref": "SiteShop/Counter" }, "completeBuilding": { "ref": "Shop" } } ],
    "children": [ { "name": "Counter", "components": [ { "type": "Text" } ] } ] },
  { "name": "Shop", "position": [5, 0, 2], "components": [ { "type": "UpgradeProbe", "$refs": 0,
      "health": 40, "buildController": { "ref": "SiteShop" }, "tutorialWindow": { "ref": "Tutorial" },
      "healthBar": { "ref": "Shop/Bar" }, "healthText": { "ref": "Shop/HP" },
      "additiveObjects": [ { "ref": "Shop/Flag" } ],
      "rewardButtonSprite": "ad_face", "regularButtonSprite": "coin_face",
      "shopWindow": { "ref": "ShopWindow" }, "currentCost": 100, "intervalCost": 50,
      "textAD": { "ref": "ShopWindow/AD" }, "textCoin": { "ref": "ShopWindow/Coin" },
      "button": { "ref": "ShopWindow/Button" }, "costText": { "ref": "ShopWindow/Cost" } } ],
    "children": [ { "name": "Bar", "components": [ { "type": "Slider" } ] },
                  { "name": "HP", "components": [ { "type": "Text" } ] },
                  { "name": "Flag", "active": false } ] },
  { "name": "ShopWindow", "active": false, "children": [
      { "name": "AD" }, { "name": "Coin" }, { "name": "Button", "components": [ { "type": "Image" } ] },
      { "name": "Cost", "components": [ { "type": "Text", "text": "old" } ] } ] },
  { "name": "Other", "components": [ { "type": "ClaimWindowProbe", "placement": "increase_hp" } ] },
  { "name": "EnemyMine", "position": [30, 0, 40], "components": [ { "type": "CompleteBuildingController", "$refs": 0,
      "_typeBuildings": "Enemy", "health": 50,
      "healthBar": { "ref": "EnemyMine/Bar" }, "healthText": { "ref": "EnemyMine/HP" } } ],
    "children": [ { "name": "Bar", "components": [ { "type": "Slider" } ] },
                  { "name": "HP", "components": [ { "type": "Text" } ] } ] },
  { "name": "EnemyHQ", "position": [0, 0, 60], "components": [ { "type": "CompleteBuildingController", "$refs": 0,
      "_typeBuildings": "Enemy", "isMainBuildings": true, "health": 100 } ] },
  { "name": "PlayerHQ", "position": [0, 0, -5], "components": [ { "type": "CompleteBuildingController", "$refs": 0,
      "isMainBuildings": true, "health": 100 } ] }
)";

class BuildingTest : public ::testing::Test {
protected:
    void SetUp() override { Load(); }
    void Load() {
        // Every load starts from a store of its own, holding only `stored`.
        w = std::make_unique<BuildingWorld>(dir / ("prefs" + std::to_string(++loads) + ".sqlite"));
        // The type has to be known before the scene is loaded, since the scene creates the Shop's
        // component by this name.
        w->world->types.Register<UpgradeProbe>("UpgradeProbe");
        Prefs& prefs = w->world->prefs;
        // Keys go in before the scene loads, because components read the store as they start up.
        for (const auto& [key, value] : stored) prefs.SetInt(key, value);
        w->scene().LoadFromString(LevelScene(kBuildings));
        level = w->Get<RecordingWaveController>("Level");
        hero = w->Get<PlayerController>("Hero");
        movement = w->Get<MovementPlayer>("Hero");
        shop = w->Get<UpgradeProbe>("Shop");
        // Both defenders are put on their lists by hand, so the tests can count how often each
        // side is called to defend.
        level->AddAllUnits(w->Get<DefenceProbe>("EnemyDefender"), TypeBot::Enemy);
        w->Get<DefenceProbe>("PlayerDefender")->_typeBot = TypeBot::Player;  // of the side of its list
        level->AddAllUnits(w->Get<DefenceProbe>("PlayerDefender"), TypeBot::Player);
        Frames(1);
    }
    void Frames(int n) { Step(w->scene(), n, kDt); }
    CompleteBuildingController* Building(const std::string& name) {
        return w->Get<CompleteBuildingController>(name);
    }
    // Counts the explosion objects standing at the top level of the scene. A second explosion for
    // a building already down would make this 2.
    int Explosions() {
        int n = 0;
        for (SceneObject* o : w->scene().Roots()) n += o->name == "Boom";
        return n;
    }
    Prefs& prefs() { return w->world->prefs; }
    // Opens the shop's window past the first zone event.
    void OpenShop() {
        // On a new store the first call only writes the FirstOpenShop key, and the second one
        // shows the window. If the key is already there, the second call finds the window open.
        shop->ChangeShopWindow(true);
        shop->ChangeShopWindow(true);
        ASSERT_TRUE(w->Shown("ShopWindow"));
    }

    TempDir dir;
    // Numbers the store files, prefs1.sqlite, prefs2.sqlite and so on, so nothing saved by one
    // load reaches the next.
    int loads = 0;
    // Keys to write before the scene loads. Load does not empty the list, so a test that loads
    // again gets the same keys until it changes them.
    std::vector<std::pair<std::string, int>> stored;
    // Owns the world and everything in the scene. The raw pointers below are borrowed from it and
    // are fetched anew by Load.
    std::unique_ptr<BuildingWorld> w;
    RecordingWaveController* level = nullptr;
    PlayerController* hero = nullptr;
    MovementPlayer* movement = nullptr;
    UpgradeProbe* shop = nullptr;
};

// --- health, damage and destruction ------------------------------------------------------------

struct DamageCase {
    const char* building;
    // Damage dealt in order, with no frame between the hits, including hits on a building that has
    // already fallen.
    std::vector<int> hits;
    int heroHealthStored;  // -1: as the hero wrote it at start-up
    bool destroyed;
    int healthPoints;
    std::string text;
    // Changes expected over the whole case. Coins are the difference in the hero's money; the
    // others are counters that start at zero with each load.
    int coins, wins, kills, enemyDefends, playerDefends;
};

TEST_F(BuildingTest, HitsDestructionAndWhatAFallenBuildingCauses) {
    // The hit that destroys a building leaves its points at 0, dropping the excess, and later hits
    // count down from there. EnemyMine with 50 goes 20, 0, -30 under three hits of 30; EnemyHQ
    // with 100 goes 40, 0, -5. Coins, win and kill come once, at the fall, while an HQ calls its
    // defenders at every hit: three hits, three defends. With the hero's stored health at 0, the
    // enemy HQ's fall wins nothing.
    const std::vector<DamageCase> cases = {
        {"EnemyMine", {49}, -1, false, 1, "1", 0, 0, 0, 0, 0},
        {"EnemyMine", {50}, -1, true, 0, "0", 10, 0, 0, 0, 0},
        {"EnemyMine", {30, 30, 30}, -1, true, -30, "-30", 10, 0, 0, 0, 0},
        {"EnemyHQ", {100}, -1, true, 0, "0", 0, 1, 0, 1, 0},
        {"EnemyHQ", {60, 60, 5}, -1, true, -5, "-5", 0, 1, 0, 3, 0},
        {"EnemyHQ", {100}, 0, true, 0, "0", 0, 0, 0, 1, 0},
        {"PlayerHQ", {100, 1}, -1, true, -1, "-1", 0, 0, 1, 0, 2},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(std::string(c.building) + " hit " + std::to_string(c.hits.size()) + " times");
        Load();
        // This has to follow Load, since the hero writes his health at start-up and would replace
        // an earlier value.
        if (c.heroHealthStored >= 0) prefs().SetInt(keys::Health, c.heroHealthStored);
        // Money is compared with this starting amount, so the case does not depend on what the
        // hero owns at first.
        const int money = hero->CurrentMoney();
        CompleteBuildingController* b = Building(c.building);
        for (int hit : c.hits) b->GetDamage(hit);
        EXPECT_EQ(b->IsDestroy(), c.destroyed);
        EXPECT_EQ(b->HealthPoints(), c.healthPoints);
        EXPECT_EQ(w->Shown(c.building), !c.destroyed);
        EXPECT_EQ(Explosions(), c.destroyed ? 1 : 0);
        EXPECT_EQ(hero->CurrentMoney() - money, c.coins);
        EXPECT_EQ(level->wins, c.wins);
        EXPECT_EQ(level->kills, c.kills);
        EXPECT_EQ(w->Get<DefenceProbe>("EnemyDefender")->defends, c.enemyDefends);
        EXPECT_EQ(w->Get<DefenceProbe>("PlayerDefender")->defends, c.playerDefends);
        // Only EnemyMine has a text and a bar in this scene. The text shows the points as they
        // are, even below zero, while the bar stops at 0.
        if (b->healthText) {
            EXPECT_EQ(b->healthText->text, c.text);
            EXPECT_FLOAT_EQ(b->healthBar->Value(), static_cast<float>(std::max(0, c.healthPoints)));
        }
    }
    // The explosion goes off where the building stood.
    EXPECT_TRUE(w->Find("Boom")->transform.Position() == Vec3(0, 0, -5));
}

TEST_F(BuildingTest, ADestroyedPlayerBuildingLeavesItsSiteToBeRebuiltFromNothing) {
    // Four of four resources delivered and the site key at 1 describe a finished site, so the site
    // starts hidden and the shop stands.
    stored = {{"SiteShop", 1}, {"currentResourceSiteShop", 4}};
    Load();
    ASSERT_FALSE(w->Shown("SiteShop"));
    // Exactly the shop's health, which is the smallest hit that brings it down.
    shop->GetDamage(40);
    EXPECT_FALSE(w->Shown("Shop"));
    EXPECT_TRUE(w->Shown("SiteShop"));
    // The fall moves the site's key from 1 to 2 and empties its saved resources, so a restart
    // would also find a site waiting to be filled again.
    EXPECT_EQ(prefs().GetInt("SiteShop"), 2);
    EXPECT_EQ(prefs().GetInt("currentResourceSiteShop"), 0);
    EXPECT_EQ(w->Get<Text>("SiteShop/Counter")->text, "0/4");
    EXPECT_EQ(level->kills + level->wins, 0);
    // Rebuilt, the building comes back at its saved maximum (raised meanwhile), whole.
    prefs().SetInt("HealthShop", 70);
    BuildController* site = w->Get<BuildController>("SiteShop");
    // Four pieces are the site's neededResource, so the last of them completes it.
    for (int i = 0; i < 4; ++i) site->GetResource();
    // The shop does not appear with the last piece; these 122 frames leave the site time to finish
    // and hand over.
    Frames(2 * 60 + 2);
    EXPECT_TRUE(w->Shown("Shop"));
    EXPECT_FALSE(shop->IsDestroy());
    EXPECT_EQ(shop->Health(), 70);
    EXPECT_EQ(shop->HealthPoints(), 70);
    EXPECT_EQ(shop->healthText->text, "70");
}

TEST_F(BuildingTest, MaximumHealthIsSavedForPlayerBuildingsOnly) {
    EXPECT_EQ(prefs().GetInt("HealthShop"), 40);  // written from the scene on a fresh store
    EXPECT_FALSE(prefs().HasKey("HealthEnemyMine"));
    EXPECT_TRUE(w->Shown("Shop/Flag"));
    EXPECT_FLOAT_EQ(shop->healthBar->MaxValue(), 40);

    // 40 less 15 leaves 25. Raising the maximum by 20 then gives 60 of 60, not 45 of 60.
    shop->GetDamage(15);
    shop->IncreaseHealth(20);  // a damaged building heals to the new maximum
    EXPECT_EQ(shop->HealthPoints(), 60);
    EXPECT_FLOAT_EQ(shop->healthBar->MaxValue(), 60);
    EXPECT_FLOAT_EQ(shop->healthBar->Value(), 60);
    EXPECT_EQ(shop->healthText->text, "60");
    EXPECT_EQ(prefs().GetInt("HealthShop"), 60);

    shop->GetDamage(25);
    // 60 less 25 leaves 35, and the reset fills the points to the current maximum without changing
    // it.
    shop->ResetHealth();
    EXPECT_EQ(shop->HealthPoints(), 60);
    EXPECT_EQ(shop->healthText->text, "60");

    CompleteBuildingController* mine = Building("EnemyMine");
    mine->GetDamage(10);
    // Unlike IncreaseHealth, this sets the maximum outright: 50 becomes 200, not 250. The damage
    // taken before is healed, and still no key is written for an enemy building.
    mine->ChangeHealthBuildingsBot(200);
    EXPECT_EQ(mine->Health(), 200);
    EXPECT_EQ(mine->HealthPoints(), 200);
    EXPECT_FLOAT_EQ(mine->healthBar->MaxValue(), 200);
    EXPECT_FALSE(prefs().HasKey("HealthEnemyMine"));

    // Shown again, a player building reads its saved maximum back.
    w->Find("Shop")->SetActive(false);
    // A value that can't come from the store, so finding 60 afterwards proves that showing the
    // building read the key again.
    shop->health = 1;
    w->Find("Shop")->SetActive(true);
    EXPECT_EQ(shop->Health(), 60);
    EXPECT_EQ(shop->HealthPoints(), 60);
}

// --- the upgrade window -------------------------------------------------------------------------

TEST_F(BuildingTest, TheFirstZoneEventAfterConstructionOpensNothing) {
    // The first event is told apart by the missing key. It writes 0, and the next event opens the
    // window although the value is still 0.
    EXPECT_FALSE(prefs().HasKey("FirstOpenShop"));
    shop->ChangeShopWindow(true);
    EXPECT_EQ(prefs().GetInt("FirstOpenShop"), 0);
    EXPECT_FALSE(w->Shown("ShopWindow"));
    shop->ChangeShopWindow(true);  // only the key's existence counts
    EXPECT_TRUE(w->Shown("ShopWindow"));

    // Leaving the zone asks for an interstitial; the window goes at the next poll.
    w->Find("Marker")->SetActive(false);
    shop->ChangeShopWindow(false);
    // Leaving the zone sets isClaimInterReward and leaves the window up. The next frame's poll
    // hides the window, clears the flag and brings back UpLayer and Marker.
    EXPECT_TRUE(w->Shown("ShopWindow"));
    EXPECT_TRUE(shop->isClaimInterReward);
    EXPECT_FALSE(w->Shown("UpLayer"));
    Frames(1);
    EXPECT_FALSE(w->Shown("ShopWindow"));
    EXPECT_FALSE(shop->isClaimInterReward);
    EXPECT_TRUE(w->Shown("UpLayer"));
    EXPECT_TRUE(w->Shown("Marker"));
    // The interstitial must not go through the rewarded path, or leaving the zone could confirm
    // somebody's claim.
    EXPECT_EQ(w->sdk->Count("ShowRewardedAd"), 0u);

    // The close button closes at once.
    shop->ChangeShopWindow(true);
    shop->CloseWindow();
    EXPECT_FALSE(w->Shown("ShopWindow"));
}

TEST_F(BuildingTest, TheTutorialWindowClosesIntoFreeMovementAndOpensTheGate) {
    // Movement is blocked first, so the check shows that closing the tutorial window released it.
    movement->IsCanMove(false);
    shop->CloseTutorialWindow();
    EXPECT_TRUE(movement->IsCanMove());
    EXPECT_FALSE(w->Shown("Tutorial"));
    // Closing the tutorial creates the key that the first zone event would otherwise create, so
    // the very next event opens the window.
    EXPECT_EQ(prefs().GetInt("FirstOpenShop"), 1);
    shop->ChangeShopWindow(true);
    EXPECT_TRUE(w->Shown("ShopWindow"));
}

TEST_F(BuildingTest, MoneyEqualToTheCostPaysWithMoneyAndRaisesThePrice) {
    // Tops the hero up by the difference, which leaves exactly 100 whatever he started with.
    hero->GetCoins(100 - hero->CurrentMoney());
    OpenShop();
    w->analytics->Clear();  // the level's banner
    shop->Upgrade();
    EXPECT_EQ(shop->level, 1);
    EXPECT_EQ(hero->CurrentMoney(), 0);
    // 100 plus the interval of 50. The purchase runs within the call, so no frame is needed before
    // the checks.
    EXPECT_EQ(shop->currentCost, 150);
    EXPECT_EQ(prefs().GetInt(keys::Money), 0);
    EXPECT_EQ(w->sdk->Count("ShowRewardedAd"), 0u);
    EXPECT_TRUE(w->analytics->AdLines().empty());
}

TEST_F(BuildingTest, AnAdPaidUpgradeLeavesThePriceForTheNextMoneyUpgrade) {
    // One coin short of the price of 100, the largest amount that still leads to an ad.
    hero->GetCoins(99 - hero->CurrentMoney());
    OpenShop();
    shop->Upgrade();
    // Asking for the ad grants nothing yet: the level stays and only the claim is set.
    EXPECT_EQ(shop->level, 0);
    EXPECT_TRUE(shop->isClaimReward);
    EXPECT_EQ(w->sdk->Count("ShowRewardedAd"), 1u);
    // WatchAd confirms the reward, and the following frame's poll turns it into the upgrade.
    w->WatchAd();
    Frames(1);
    EXPECT_EQ(shop->level, 1);
    EXPECT_FALSE(shop->isClaimReward);
    Frames(3);  // granted once
    EXPECT_EQ(shop->level, 1);
    EXPECT_EQ(hero->CurrentMoney(), 99);
    EXPECT_EQ(shop->currentCost, 100);

    // 99 and 1 make the old price of 100. The payment succeeds because the upgrade by ad left the
    // price there, and only now does it rise to 150.
    hero->GetCoins(1);
    shop->Upgrade();
    EXPECT_EQ(shop->level, 2);
    EXPECT_EQ(hero->CurrentMoney(), 0);
    EXPECT_EQ(shop->currentCost, 150);
}

TEST_F(BuildingTest, TheButtonFaceFollowsTheWalletWhenTheWindowIsRefreshed) {
    struct Face {
        int money;
        std::string sprite, costLabel;
        bool coinShown, adShown;
    };
    // At 99 the ad face is shown and the cost label keeps the scene's text "old", since it is not
    // written. From 100 on, the coin face is shown with the price.
    for (const Face& f : std::vector<Face>{{99, "ad_face", "old", false, true}, {100, "coin_face", "100", true, false},
                                           {250, "coin_face", "100", true, false}}) {
        SCOPED_TRACE(f.money);
        // A new scene for each row brings back the label's original text, which the check for 99
        // relies on.
        Load();
        hero->GetCoins(f.money - hero->CurrentMoney());
        OpenShop();
        EXPECT_EQ(w->Get<Image>("ShopWindow/Button")->sprite.name, f.sprite);
        EXPECT_EQ(w->Get<Text>("ShopWindow/Cost")->text, f.costLabel);
        EXPECT_EQ(w->Shown("ShopWindow/Coin"), f.coinShown);
        EXPECT_EQ(w->Shown("ShopWindow/AD"), f.adShown);
    }
}

// A claim left behind by a closed window would be paid by the next rewarded ad that any other
// window asks for: every way of closing takes the window's claims with it.
TEST_F(BuildingTest, EveryWayOfClosingTakesTheWindowsClaimsAlong) {
    // Each entry closes the window by another route. The close button acts at once, leaving the
    // zone acts at the next poll, so the loop steps a frame before it looks.
    const std::vector<std::pair<const char*, std::function<void(UpgradeProbe&)>>> closings = {
        {"close button", [](UpgradeProbe& s) { s.CloseWindow(); }},
        {"leaving the zone", [](UpgradeProbe& s) { s.ChangeShopWindow(false); }},
    };
    for (const auto& [how, close] : closings) {
        SCOPED_TRACE(how);
        Load();
        OpenShop();
        w->sdk->ready = false;  // no ad to show: the claim stays set
        shop->Upgrade();
        ASSERT_TRUE(shop->isClaimReward);
        close(*shop);
        Frames(1);
        EXPECT_FALSE(w->Shown("ShopWindow"));
        w->sdk->ready = true;
        ClaimWindowProbe* other = w->Get<ClaimWindowProbe>("Other");
        // The other window now has the one rightful claim. Had the shop kept its own, this ad
        // would also have raised the shop's level to 1.
        other->RequestReward();
        w->WatchAd();
        Frames(1);
        EXPECT_EQ(other->grants, 1);
        EXPECT_EQ(shop->level, 0);
        EXPECT_FALSE(shop->isClaimReward);
    }
}

// --- window settings -------------------------------------------------------------------------

TEST_F(BuildingTest, OpeningWhileWalkingDiagonallyWaitsFrameByFrameUntilTheHeroStands) {
    CameraController* camera = w->Get<CameraController>("Rig");
    FramingTransposer* framing = w->Get<FramingTransposer>("Rig/Virtual");
    // With both components non-zero the hero is walking diagonally. This is the case in which
    // opening waits; along a single axis it is dropped.
    movement->MoveVector(Vec2(0.6f, -0.8f));
    shop->ChangeSettingsLevelingWindow(true);
    // Twenty frames show that the wait does not time out: camera, gun and rotation are all
    // untouched.
    Frames(20);
    EXPECT_TRUE(shop->IsRunning(shop->settingsHandle));
    EXPECT_FLOAT_EQ(framing->cameraDistance, 12);
    EXPECT_FALSE(w->Shown("Hero/Gun"));
    EXPECT_FALSE(movement->IsRunning(movement->startRotationCoroutine));

    movement->MoveVector(Vec2(0, 0));
    // One frame is enough for the waiting sequence to see the hero standing, start the zoom and
    // the turning, and end.
    Frames(1);
    EXPECT_FALSE(shop->IsRunning(shop->settingsHandle));
    EXPECT_TRUE(w->Shown("Hero/Gun"));
    EXPECT_FALSE(w->Shown("Hero/Pickaxe"));
    EXPECT_TRUE(camera->IsRunning(camera->startApproximationCoroutine));
    EXPECT_TRUE(movement->IsRunning(movement->startRotationCoroutine));
    // The zoom was only started in the frame before, so its first movement away from 12 is checked
    // one frame later.
    Frames(1);
    EXPECT_LT(framing->cameraDistance, 12);

    // Closing while the hero stands: zoom out, no more turning.
    shop->ChangeSettingsLevelingWindow(false);
    Frames(1);
    EXPECT_TRUE(camera->IsRunning(camera->resetCameraCoroutine));
    EXPECT_FALSE(camera->IsRunning(camera->startApproximationCoroutine));
    EXPECT_FALSE(movement->IsRunning(movement->startRotationCoroutine));
}

// Opening while walking straight has no effect; closing, walking in any direction, puts the
// view back (a window left on the run would otherwise keep the camera at its distance).
TEST_F(BuildingTest, WindowSettingsOpenOnlyForAStandingHeroAndAlwaysResetOnClosing) {
    struct Case {
        Vec2 move;
        bool isOpen;
    };
    // The first two rows open while walking along one axis, the last two close while walking
    // diagonally or straight. Closing starts the camera's reset at once in either case.
    for (const Case& c : std::vector<Case>{{{1, 0}, true}, {{0, -1}, true}, {{1, 1}, false}, {{0, 1}, false}}) {
        SCOPED_TRACE(std::to_string(c.move.x) + "," + std::to_string(c.move.y) + (c.isOpen ? " open" : " close"));
        Load();
        CameraController* camera = w->Get<CameraController>("Rig");
        movement->MoveVector(c.move);
        shop->ChangeSettingsLevelingWindow(c.isOpen);
        Frames(1);
        EXPECT_FALSE(shop->IsRunning(shop->settingsHandle));
        EXPECT_EQ(camera->IsRunning(camera->resetCameraCoroutine), !c.isOpen);
        // Standing still now must not bring a dropped opening back to life: no gun, no zoom in and
        // no turning in the next three frames.
        movement->MoveVector(Vec2(0, 0));
        Frames(3);
        EXPECT_FALSE(w->Shown("Hero/Gun"));
        EXPECT_FALSE(camera->IsRunning(camera->startApproximationCoroutine));
        EXPECT_FALSE(movement->IsRunning(movement->startRotationCoroutine));
    }
}

TEST_F(BuildingTest, ANewSettingsRequestReplacesTheOneWaiting) {
    movement->MoveVector(Vec2(1, 1));
    shop->ChangeSettingsLevelingWindow(true);
    Frames(2);
    // Keeps the old handle, because the next request puts its own in settingsHandle and the check
    // needs the sequence that was replaced.
    const SequenceHandle waiting = shop->settingsHandle;
    shop->ChangeSettingsLevelingWindow(false);  // the hero walked out again
    EXPECT_FALSE(shop->IsRunning(waiting));
    // If the first request were still waiting, the hero standing still would let it finish, show
    // the gun and zoom in over the reset.
    movement->MoveVector(Vec2(0, 0));
    Frames(2);
    EXPECT_FALSE(w->Shown("Hero/Gun"));
    EXPECT_GT(w->Get<FramingTransposer>("Rig/Virtual")->cameraDistance, 12);  // zoomed out, never in
}

}  // namespace
}  // namespace outpost::testing
