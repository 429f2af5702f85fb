/*
 * Drives the hospital and the headquarters through purchases, start-up and window closing, inside
 * a scene loaded from the JSON below. The fixture builds a fresh world with its own store for a
 * load, seeds the saved values, loads the scene and then looks up the components the tests call. A
 * test sets money and damage, calls a purchase, and compares the result in three places: the
 * component's fields, the prefs and the window texts. Where money falls short, the purchase
 * becomes a claim that a watched advertisement grants some frames later, so those tests run frames
 * before they look. Saved values must be in `stored` before Load, because start-up reads them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "BuildingScene.h"
#include "buildings/HospitalController.h"
#include "buildings/MainBuildController.h"
#include "hero/PlayerController.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

namespace outpost::testing {
namespace {

// The hospital and the headquarters with their windows, and three buildings of the base the
// headquarters' levels raise: one standing, one standing but damaged, one not shown since
// the load (its site not rebuilt yet, say).
const char* const kObjects = R"(
  { "name": "Hospital", "position": [4, 0, -10], "components": [ { "type": "HospitalController", "$refs": 0,
      "health": 120, "rewardButtonSprite": "ad_face", "regularButtonSprite": "coin_face",
      "currentCostRecoveryHealth": 30, "currentCostHealthUp": 100, "intervalCostHealthUp": 50, "intervalHealthUp": 25,
      "hospitalWindow": { "ref": "HospitalWindow" }, "levelHealthText": { "ref": "HospitalWindow/Level" },
      "costLevelingHealth": { "ref": "HospitalWindow/Cost" }, "button": { "ref": "HospitalWindow/Button" },
      "textAD": { "ref": "HospitalWindow/AD" }, "textCoin": { "ref": "HospitalWindow/Coin" },
      "levelingEffect": "templates/test_heal.json" } ] },
  { "name": "HospitalWindow", "active": false, "children": [
      { "name": "Level", "components": [ { "type": "Text" } ] }, { "name": "Cost", "components": [ { "type": "Text" } ] },
      { "name": "Button", "components": [ { "type": "Image" } ] }, { "name": "AD" }, { "name": "Coin" } ] },
  { "name": "Headquarters", "position": [-12, 0, -4], "components": [ { "type": "MainBuildController", "$refs": 0,
      "isMainBuildings": true, "health": 300, "rewardButtonSprite": "ad_face", "regularButtonSprite": "coin_face",
      "completeBuildingControllers": [ { "ref": "Standing" }, { "ref": "Damaged" }, { "ref": "NotStanding" } ],
      "currentCostHealthUp": 200, "intervalCostHealthUp": 100, "intervalHealthUp": 50,
      "mainBuildWindow": { "ref": "HeadquartersWindow" }, "levelText": { "ref": "HeadquartersWindow/Level" },
      "costText": { "ref": "HeadquartersWindow/Cost" }, "button": { "ref": "HeadquartersWindow/Button" },
      "textAD": { "ref": "HeadquartersWindow/AD" }, "textCoin": { "ref": "HeadquartersWindow/Coin" } } ] },
  { "name": "HeadquartersWindow", "active": false, "children": [
      { "name": "Level", "components": [ { "type": "Text" } ] }, { "name": "Cost", "components": [ { "type": "Text" } ] },
      { "name": "Button", "components": [ { "type": "Image" } ] }, { "name": "AD" }, { "name": "Coin" } ] },
  { "name": "Standing", "components": [ { "type": "CompleteBuildingController", "$refs": 0, "health": 100,
      "healthBar": { "ref": "Standing/Bar" } } ], "children": [ { "name": "Bar", "components": [ { "type": "Slider" } ] } ] },
  { "name": "Damaged", "components": [ { "type": "CompleteBuildingController", "$refs": 0, "health": 150 } ] },
  { "name": "NotStanding", "active": false, "components": [ { "type": "CompleteBuildingController", "$refs": 0, "health": 100 } ] },
  { "name": "Other", "components": [ { "type": "ClaimWindowProbe", "placement": "open_skin" } ] }
)";

class HealthBuildingsTest : public ::testing::Test {
protected:
    void SetUp() override { Load(); }
    // Replaces the whole world, so pointers taken from the scene before this call are dead
    // afterwards; the three members below are looked up again here. The new world is built before
    // the old one is destroyed, and the counter in the file name keeps the two off the same store.
    void Load() {
        // Every load starts from a store of its own, holding only `stored`.
        w = std::make_unique<BuildingWorld>(dir / ("prefs" + std::to_string(++loads) + ".sqlite"));
        // The hospital names this template as its levelingEffect, so it is put in place before the
        // scene loads. Its name is what Effects() searches for, and its height of 0.3 is what the
        // heal test expects above the hero.
        w->world->templates.Put("templates/test_heal.json", R"({ "name": "Heal", "position": [0, 0.3, 0] })");
        // Has to come before the scene loads: levels, costs and building health are taken from the
        // prefs at start-up, and a key written later would not be seen then.
        for (const auto& [key, value] : stored) prefs().SetInt(key, value);
        w->scene().LoadFromString(LevelScene(kObjects));
        hero = w->Get<PlayerController>("Hero");
        hospital = w->Get<HospitalController>("Hospital");
        headquarters = w->Get<MainBuildController>("Headquarters");
        Frames(1);
    }
    void Frames(int n) { Step(w->scene(), n, kDt); }
    Prefs& prefs() { return w->world->prefs; }
    CompleteBuildingController* Building(const std::string& name) {
        return w->Get<CompleteBuildingController>(name);
    }
    std::string TextOf(const std::string& path) { return w->Get<Text>(path)->text; }
    void Money(int amount) {
        hero->CurrentMoney(amount);
        hero->UpdateText();
    }
    // Finds effects by the template's name among the scene's roots only, so an effect parented to
    // another object would not be counted. Nothing here removes them, and counts add up within one
    // load.
    std::vector<SceneObject*> Effects() {
        std::vector<SceneObject*> out;
        for (SceneObject* o : w->scene().Roots())
            if (o->name == "Heal") out.push_back(o);
        return out;
    }
    // Collects the names in the order of the log, which keeps growing until a test clears it. The
    // parameter must be present and hold a string: a missing one would be dereferenced, and
    // another type makes std::get throw.
    std::vector<std::string> Levelings() {
        std::vector<std::string> out;
        for (const auto& e : w->analytics->Events())
            if (e.name == "leveling") out.push_back(std::get<std::string>(*e.params.Find("leveling_name")));
        return out;
    }
    // Past the first zone event, which only creates the window's gate key.
    void Open(const std::function<void(bool)>& zone, const std::string& window) {
        zone(true);
        zone(true);
        // A failed ASSERT returns from this helper only; the calling test still runs on with the
        // window closed.
        ASSERT_TRUE(w->Shown(window));
    }
    void OpenHospital() { Open([&](bool o) { hospital->ChangeHospitalWindow(o); }, "HospitalWindow"); }

    // Declared before the world so that it is destroyed after it: members go in reverse order, and
    // the store file lies in this directory.
    TempDir dir;
    int loads = 0;
    // Stays as set for later loads in the same test. The load in SetUp happens while it is still
    // empty, so a test that fills it must call Load again.
    std::vector<std::pair<std::string, int>> stored;
    std::unique_ptr<BuildingWorld> w;
    PlayerController* hero = nullptr;
    HospitalController* hospital = nullptr;
    MainBuildController* headquarters = nullptr;
};

TEST_F(HealthBuildingsTest, AHealIsForMoneyAndOnlyForAHeroWhoHasLostHealth) {
    struct Case {
        const char* what;
        int money, damage;
        int moneyAfter, healthAfter;
        bool healed;
    };
    const std::vector<Case> cases = {
        {"damaged, with the price", 30, 40, 0, 100, true},
        {"damaged, short of the price", 29, 40, 29, 60, false},
        // Taking the price for a heal that restores nothing would be money for nothing.
        {"at full health", 500, 0, 500, 100, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Load();
        // The hero starts with 100 health, so damage of 40 leaves 60: the refused heal has to show
        // 60 and the paid one 100.
        hero->GetDamage(c.damage);
        Money(c.money);
        // Standing away from the origin tells an effect placed at the hero from one left at the
        // template's own position.
        hero->transform().SetPosition(Vec3(3, 0, -8));
        hospital->RecoveryHpPlayer();
        EXPECT_EQ(hero->CurrentMoney(), c.moneyAfter);
        EXPECT_EQ(prefs().GetInt("Money"), c.moneyAfter);
        EXPECT_EQ(hero->healthPoints, c.healthAfter);
        // Unlike the price of a level, the price of a heal does not rise once it has been paid.
        EXPECT_EQ(hospital->currentCostRecoveryHealth, 30);
        // No advertisement stands in for the heal's price.
        EXPECT_EQ(w->sdk->Count("ShowRewardedAd"), 0u);
        EXPECT_FALSE(hospital->isClaimReward);
        const auto effects = Effects();
        // Stops the test on a wrong count, so effects[0] below is only reached when there is an
        // element to read.
        ASSERT_EQ(effects.size(), c.healed ? 1u : 0u);
        if (c.healed) {
            EXPECT_TRUE(effects[0]->transform.Position() == Vec3(3, 0.3f, -8));
        }
    }
}

TEST_F(HealthBuildingsTest, AMaximumHealthLevelForMoneyRaisesThePriceOneForAnAdvertisementDoesNot) {
    OpenHospital();
    // Leaves 50 of 100 health, so that a full heal can be told from a plain raise: adding 25 to
    // both values would give 75 of 125, not 125 of 125.
    hero->GetDamage(50);
    Money(100);
    hospital->IncreaseHpPlayer();  // money exactly equal to the price pays with money
    EXPECT_EQ(hero->CurrentMoney(), 0);
    EXPECT_EQ(hospital->currentLevel, 2);
    // The scene's price of 100 plus its interval of 50. The maximum health moves in the same way
    // by its own interval, 100 + 25 = 125.
    EXPECT_EQ(hospital->currentCostHealthUp, 150);
    EXPECT_EQ(hero->health, 125);
    EXPECT_EQ(hero->healthPoints, 125);  // a full heal with it
    EXPECT_EQ(prefs().GetInt("Health"), 125);
    EXPECT_EQ(prefs().GetInt("LevelHospital"), 2);
    EXPECT_EQ(prefs().GetInt("CostHospitalLeveling"), 150);
    EXPECT_EQ(TextOf("HospitalWindow/Level"), "Level 2");
    EXPECT_EQ(Effects().size(), 1u);
    EXPECT_EQ(w->sdk->Count("ShowRewardedAd"), 0u);

    // The first level logged events too; clearing them lets the exact lists below cover only the
    // level bought by advertisement.
    w->analytics->Clear();
    hospital->IncreaseHpPlayer();  // short of 150: an advertisement instead
    EXPECT_TRUE(hospital->isClaimReward);
    EXPECT_EQ(w->analytics->AdLines(), std::vector<std::string>{"video_ads_available rewarded increase_hp success"});
    EXPECT_EQ(hospital->currentLevel, 2);
    w->WatchAd();
    Frames(2);
    EXPECT_FALSE(hospital->isClaimReward);
    EXPECT_EQ(hospital->currentLevel, 3);  // granted once
    // Only a level paid with money moves the price, so it stays at 150 while the level and the
    // health go up. The saved cost must agree, or the next start would bring back another price.
    EXPECT_EQ(hospital->currentCostHealthUp, 150);
    EXPECT_EQ(hero->health, 150);
    EXPECT_EQ(prefs().GetInt("LevelHospital"), 3);
    EXPECT_EQ(prefs().GetInt("CostHospitalLeveling"), 150);
    EXPECT_EQ(Levelings(), std::vector<std::string>{"increase_hp"});
    EXPECT_EQ(Effects().size(), 2u);
}

TEST_F(HealthBuildingsTest, AHeadquartersLevelRaisesAndHealsEveryListedBuilding) {
    // Leaves 60 of 150 points, so the expected 200 shows both the raise of 50 and the refill.
    Building("Damaged")->GetDamage(90);
    // Pays the first price of 200 and leaves 50, which is below the next price of 300 and so sends
    // the second call to an advertisement.
    Money(250);
    headquarters->IncreaseHpBuildings();
    struct Expect {
        const char* name;
        int health;
    };
    for (const Expect& e : std::vector<Expect>{{"Standing", 150}, {"Damaged", 200}, {"NotStanding", 150}}) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(Building(e.name)->Health(), e.health);
        EXPECT_EQ(Building(e.name)->HealthPoints(), e.health);
        // Building health is saved under "Health" followed by the object's name, so renaming a
        // building in the scene would lose its saved health.
        EXPECT_EQ(prefs().GetInt(std::string("Health") + e.name), e.health);
    }
    // The bar's range must follow the raised maximum.
    EXPECT_FLOAT_EQ(w->Get<Slider>("Standing/Bar")->MaxValue(), 150);
    EXPECT_EQ(hero->CurrentMoney(), 50);
    EXPECT_EQ(prefs().GetInt("Money"), 50);
    EXPECT_EQ(headquarters->currentCostHealthUp, 300);
    EXPECT_EQ(prefs().GetInt("LevelMainBuild"), 2);
    EXPECT_EQ(prefs().GetInt("CostMainBuildLeveling"), 300);
    EXPECT_EQ(Levelings(), std::vector<std::string>{"town_hall"});

    // Short of 300: an advertisement, which keeps the price.
    headquarters->IncreaseHpBuildings();
    EXPECT_TRUE(headquarters->isClaimReward);
    // The log was not cleared in this test, so only its last line is compared.
    EXPECT_EQ(w->analytics->AdLines().back(), "video_ads_available rewarded leveling_buildings success");
    w->WatchAd();
    Frames(2);
    EXPECT_EQ(headquarters->currentLevel, 3);
    EXPECT_EQ(headquarters->currentCostHealthUp, 300);
    EXPECT_EQ(Building("Standing")->Health(), 200);
    EXPECT_EQ(prefs().GetInt("CostMainBuildLeveling"), 300);
    // Shown at last, the building stands with the health it was given.
    w->Find("NotStanding")->SetActive(true);
    // Two levels reached it while it was inactive: 100 + 50 + 50 = 200. Activation must take up
    // that saved value and not the scene's 100.
    EXPECT_EQ(Building("NotStanding")->HealthPoints(), 200);
}

// A building that has not stood since the load still holds its scene health in memory; the
// level must build on the health it had saved, not on that.
TEST_F(HealthBuildingsTest, AHeadquartersLevelBuildsOnTheSavedHealthOfABuildingNotStanding) {
    // Level and cost are given together, since a saved level without its cost makes the cost read
    // as 0.
    stored = {{"HealthNotStanding", 250}, {"LevelMainBuild", 4}, {"CostMainBuildLeveling", 500}};
    Load();
    // Guards the premise: memory must still hold the scene's 100 while the store holds 250. A
    // level built on memory would then save 150 instead of the 300 expected below.
    ASSERT_EQ(Building("NotStanding")->Health(), 100);
    Money(500);
    headquarters->IncreaseHpBuildings();
    EXPECT_EQ(prefs().GetInt("HealthNotStanding"), 300);
    w->Find("NotStanding")->SetActive(true);
    EXPECT_EQ(Building("NotStanding")->Health(), 300);
    EXPECT_EQ(headquarters->currentLevel, 5);
}

TEST_F(HealthBuildingsTest, StartUpCreatesTheTutorialKeyOnceAndReadsEachGroupByItsSentinel) {
    EXPECT_EQ(prefs().GetInt("MainBuildActivate"), 1);
    EXPECT_EQ(prefs().GetInt("LevelMainBuild"), 1);
    EXPECT_EQ(prefs().GetInt("CostMainBuildLeveling"), 200);
    EXPECT_EQ(prefs().GetInt("LevelHospital"), 1);
    EXPECT_EQ(prefs().GetInt("CostHospitalLeveling"), 100);
    EXPECT_EQ(TextOf("HeadquartersWindow/Level"), "Level 1");
    EXPECT_EQ(TextOf("HospitalWindow/Level"), "Level 1");

    // The mine's first collection has set it to 0; the sentinels stand without their costs.
    stored = {{"MainBuildActivate", 0}, {"LevelMainBuild", 3}, {"LevelHospital", 6}, {"Money", 1000}};
    Load();
    EXPECT_EQ(prefs().GetInt("MainBuildActivate"), 0);
    EXPECT_EQ(headquarters->currentLevel, 3);
    // The saved level alone decides that the group is read from the prefs. The missing cost then
    // comes out as 0, not as the scene's 200, and its key is not created either.
    EXPECT_EQ(headquarters->currentCostHealthUp, 0);
    EXPECT_FALSE(prefs().HasKey("CostMainBuildLeveling"));
    EXPECT_EQ(hospital->currentLevel, 6);
    EXPECT_EQ(hospital->currentCostHealthUp, 0);
    EXPECT_EQ(TextOf("HeadquartersWindow/Cost"), "0");
    EXPECT_EQ(TextOf("HospitalWindow/Level"), "Level 6");
}

TEST_F(HealthBuildingsTest, TheHospitalWindowArmsTheStandingHeroAndPutsThePickaxeBackOnClose) {
    OpenHospital();
    Frames(1);  // the settings sequence looks at the end of the frame
    EXPECT_TRUE(w->Shown("Hero/Gun"));
    EXPECT_FALSE(w->Shown("Hero/Pickaxe"));
    // The checks follow without a frame between, so closing has to swap the tools back at once,
    // unlike opening.
    hospital->CloseWindow();
    EXPECT_FALSE(w->Shown("HospitalWindow"));
    EXPECT_TRUE(w->Shown("Hero/Pickaxe"));
    EXPECT_FALSE(w->Shown("Hero/Gun"));
    EXPECT_TRUE(w->Shown("UpLayer"));
}

// Each way a window goes, with a level claimed for an advertisement that was not ready: an ad
// watched afterwards for another window must level nothing here.
TEST_F(HealthBuildingsTest, EveryWayAWindowGoesLeavesNoLevelClaimed) {
    struct Window {
        const char* building;
        const char* window;
        std::function<void(bool)> zone;
        std::function<void()> buy;
        std::function<bool()> claimed;
        std::function<int()> level;
    };
    // The lambdas capture `this` and not the component pointers: Load runs again for every pairing
    // and replaces `hospital` and `headquarters`, so a copied pointer would refer to a destroyed
    // world.
    const std::vector<Window> windows = {
        {"Hospital", "HospitalWindow", [this](bool o) { hospital->ChangeHospitalWindow(o); },
         [this] { hospital->IncreaseHpPlayer(); }, [this] { return hospital->isClaimReward; },
         [this] { return hospital->currentLevel; }},
        {"Headquarters", "HeadquartersWindow", [this](bool o) { headquarters->ChangeMainBuildWindow(o); },
         [this] { headquarters->IncreaseHpBuildings(); }, [this] { return headquarters->isClaimReward; },
         [this] { return headquarters->currentLevel; }},
    };
    struct Way {
        const char* what;
        std::function<void(const Window&)> close;
    };
    const std::vector<Way> ways = {
        {"the close button", [this](const Window& x) { Building(x.building)->CloseWindow(); }},
        {"the hero walks away", [](const Window& x) { x.zone(false); }},
        // Destroyed under the hero, then built again: the window must not outlive the building.
        {"the building falls and stands again",
         [this](const Window& x) {
             // The frame between lets the fall be processed before the building is switched on
             // again.
             Building(x.building)->DestroyBuildings();
             Frames(1);
             w->Find(x.building)->SetActive(true);
         }},
    };
    for (const Window& x : windows) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(x.building) + ", " + way.what);
            Load();
            Open(x.zone, x.window);
            // Without an advertisement to show, the claim made by the purchase stays pending. No
            // money is handed out after Load, so the purchase cannot be paid for instead.
            w->sdk->ready = false;
            x.buy();
            ASSERT_TRUE(x.claimed());
            way.close(x);
            Frames(2);
            EXPECT_FALSE(w->Shown(x.window));
            EXPECT_FALSE(x.claimed());
            w->sdk->ready = true;
            w->Get<ClaimWindowProbe>("Other")->RequestReward();
            w->WatchAd();
            Frames(2);
            // Proves that a reward really was delivered; without it, a level still at 1 would say
            // nothing about the claim.
            EXPECT_EQ(w->Get<ClaimWindowProbe>("Other")->grants, 1);
            EXPECT_EQ(x.level(), 1);
        }
    }
}

}  // namespace
}  // namespace outpost::testing
