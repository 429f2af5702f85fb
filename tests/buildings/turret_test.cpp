/*
 * Steps a player turret and an enemy turret through a level scene and checks aiming, firing,
 * levelling, saved progress and the reward claim of the levelling window. The turrets are loaded
 * inactive, so each test prepares targets, money or saved keys first and starts a turret by
 * showing it. Shots do not move and outlive the tests, which lets firing be counted from the
 * objects in the scene. Levels are paid for with money or with a rewarded advertisement through a
 * fake SDK, and each load makes a new world with a store of its own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "BuildingScene.h"
#include "buildings/TurretController.h"
#include "hero/PlayerController.h"
#include "platform/physics/Collider.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "units/ProjectileController.h"

namespace outpost::testing {
namespace {

// 1/64 s frames: a cooldown of 1 s is exactly 64 of them.
constexpr float kFrame = 1.0f / 64;

// The turret's shot stands still where it was made, so every shot stays countable.
constexpr const char* kShot = R"({ "name": "TurretShot", "layer": "Default", "components": [
    { "type": "ProjectileController", "_projectileCharacter": "Turret", "damage": 5,
      "liveTimeProjectile": 60, "speedProjectile": 0 } ] })";

// A player turret at the origin facing +z, an enemy turret at (0, 0, 50) turned round to face
// the player, as the enemy base stands; both inactive until a test shows them. `foes` are
// more objects (targets).
std::string TurretObjects(const std::string& foes) {
    // The turrets stand 50 m apart with a radius of 10, so neither reaches the other. A comma is
    // put before `foes` only when there are any, as a trailing comma would break the JSON. The
    // price label starts at x 60, y -40, which lets a test see that only x changes at the highest
    // level.
    return R"(
  { "name": "TurretWindow", "active": false, "children": [
      { "name": "Level", "components": [ { "type": "Text", "text": "Level" } ] },
      { "name": "Button", "components": [ { "type": "Image" } ], "children": [
          { "name": "Coin" },
          { "name": "Cost", "components": [ { "type": "RectTransform", "anchoredPosition": [60, -40] },
                                            { "type": "Text", "text": "?" } ] },
          { "name": "TextAD" }, { "name": "TextCoin" } ] } ] },
  { "name": "Other", "components": [ { "type": "ClaimWindowProbe" } ] },
  { "name": "PlayerTurret", "active": false, "components": [
      { "type": "TurretController", "$refs": 0, "health": 100, "typeBuildings": "Player",
        "upPoint": { "ref": "PlayerTurret/Head" }, "speedRotation": 4, "radiusDetect": 10,
        "cooldownToShot": 1, "projectilePrefab": "templates/test_turret_shot.json",
        "bulletTurret": "templates/test_turret_shot.json",
        "placeSpawn": { "ref": "PlayerTurret/Head/Muzzle" }, "layerMaskTarget": ["Enemy"],
        "stageLeveling": [ { "ref": "PlayerTurret/Stage1" }, { "ref": "PlayerTurret/Stage2" }, { "ref": "PlayerTurret/Stage3" } ],
        "maximumLevelTurretPlayer": 3, "currentCostLevel": 100, "intervalCostLevel": 50,
        "intervalDamageUp": 5, "intervalHealthUp": 50, "intervalDistanceUp": 2,
        "levelingTurretBuildWindow": { "ref": "TurretWindow" }, "iconMoney": { "ref": "TurretWindow/Button/Coin" },
        "costLevelText": { "ref": "TurretWindow/Button/Cost" }, "levelText": { "ref": "TurretWindow/Level" },
        "button": { "ref": "TurretWindow/Button" }, "textAD": { "ref": "TurretWindow/Button/TextAD" },
        "textCoin": { "ref": "TurretWindow/Button/TextCoin" } } ],
    "children": [ { "name": "Head", "position": [0, 1.5, 0], "children": [ { "name": "Muzzle", "position": [0, 0, 0.8] } ] },
                  { "name": "Stage1" }, { "name": "Stage2" }, { "name": "Stage3" } ] },
  { "name": "EnemyTurret", "active": false, "position": [0, 0, 50], "rotation": [0, 180, 0], "components": [
      { "type": "TurretController", "$refs": 0, "_typeBuildings": "Enemy", "health": 100, "typeBuildings": "Enemy",
        "upPoint": { "ref": "EnemyTurret/Head" }, "speedRotation": 4, "radiusDetect": 10,
        "cooldownToShot": 1, "projectilePrefab": "templates/test_turret_shot.json",
        "placeSpawn": { "ref": "EnemyTurret/Head/Muzzle" }, "layerMaskTarget": ["Player"],
        "maximumLevelTurretPlayer": 3, "currentCostLevel": 100 } ],
    "children": [ { "name": "Head", "position": [0, 1.5, 0], "children": [ { "name": "Muzzle", "position": [0, 0, 0.8] } ] } ] })" +
           (foes.empty() ? std::string() : "," + foes);
}

// A target: a body 2 m tall on `layer`, its middle 1 m above `at`.
std::string Foe(const std::string& name, const std::string& layer, const Vec3& at) {
    // Name and layer are pasted in unescaped, so they must hold no quotes or backslashes. The text
    // has no comma around it; callers join several targets themselves.
    return "{ \"name\": \"" + name + "\", \"layer\": \"" + layer + "\", \"position\": [" +
           std::to_string(at.x) + ", " + std::to_string(at.y) + ", " + std::to_string(at.z) +
           "], \"components\": [ { \"type\": \"BoxCollider\", \"size\": [0.8, 2, 0.8], \"center\": [0, 1, 0] "
           "} ] }";
}

// The yaw of a direction seen from above, its height ignored: +z gives 0, +x gives 90, -x gives
// -90.
float YawDegrees(const Vec3& direction) {
    return std::atan2(direction.x, direction.z) * 180.0f / 3.14159265f;
}
// The difference of two yaws, folded into [0, 180].
float YawGap(float a, float b) {
    // Yaws come both as 0 to 360 and as -180 to 180, so the plain difference can be a whole turn
    // off. 350 and -10 differ by 360, which folds to 0; 350 and 10 differ by 340, which folds to
    // 20.
    const float d = std::fmod(std::fabs(a - b), 360.0f);
    return std::min(d, 360.0f - d);
}

// There is no SetUp: targets and saved keys have to be known before the scene is loaded, so each
// test calls Load itself. `dir` stands before `w` so that the world is destroyed before the
// directory with its store.
class TurretTest : public ::testing::Test {
protected:
    void Load(const std::string& foes = {}) {
        // The former world still exists while the new one is built, so the counter in the file
        // name keeps two worlds off one store.
        w = std::make_unique<BuildingWorld>(dir / ("prefs" + std::to_string(++loads) + ".sqlite"));
        w->world->templates.Put("templates/test_turret_shot.json", kShot);
        // Has to come before the scene is loaded, so that the saved progress is there when a
        // turret starts.
        for (const auto& [key, value] : stored) w->world->prefs.SetInt(key, value);
        w->scene().LoadFromString(LevelScene(TurretObjects(foes)));
        hero = w->Get<PlayerController>("Hero");
        player = w->Get<TurretController>("PlayerTurret");
        enemy = w->Get<TurretController>("EnemyTurret");
        // Runs the hero and the rest of the scene once. The turrets are still inactive and do
        // their own start-up only on the frame after they are shown.
        Frames(1);
    }
    void Frames(int n) { Step(w->scene(), n, kFrame); }
    // The shots in flight, in the order they were made.
    std::vector<ProjectileController*> Shots() { return w->scene().FindAll<ProjectileController>(); }
    // The player turret shown, with its window open (the first zone event only creates the gate).
    void ShowPlayerWithWindow() {
        // An ASSERT that fails in here leaves only this helper, not the calling test, which goes
        // on with further failures.
        w->Find("PlayerTurret")->SetActive(true);
        Frames(1);
        player->ChangeTurretLevelingWindow(true);
        player->ChangeTurretLevelingWindow(true);
        ASSERT_TRUE(w->Shown("TurretWindow"));
    }
    std::string TextOf(const std::string& path) { return w->Get<Text>(path)->text; }
    Prefs& prefs() { return w->world->prefs; }

    TempDir dir;
    int loads = 0;
    // Takes effect at the next Load; the current world keeps the store it was given.
    std::vector<std::pair<std::string, int>> stored;
    std::unique_ptr<BuildingWorld> w;
    PlayerController* hero = nullptr;
    TurretController* player = nullptr;
    TurretController* enemy = nullptr;
};

TEST_F(TurretTest, EachSideTurnsItsHeadOntoTheTargetAndShootsStraightAtIt) {
    struct Case {
        const char* turret;
        const char* layer;
        Vec3 foe;
        float localOffset;  // the head's local yaw less the aim's
    };
    // The enemy turret stands turned round: for a target behind its muzzle, due north, the
    // aim's yaw is 0 and its head turns to local yaw 180, which faces the target in the world.
    for (const Case& c : std::vector<Case>{{"PlayerTurret", "Enemy", {6, 0, 0}, 0},
                                           {"PlayerTurret", "Enemy", {-4, 0, -4}, 0},
                                           {"EnemyTurret", "Player", {0, 0, 56}, 180},
                                           {"EnemyTurret", "Player", {5, 0, 45}, 180}}) {
        SCOPED_TRACE(std::string(c.turret) + " at " + std::to_string(c.foe.x) + "," +
                     std::to_string(c.foe.z));
        Load(Foe("Foe", c.layer, c.foe));
        w->Find("PlayerTurret")->SetActive(true);
        w->Find("EnemyTurret")->SetActive(true);
        TurretController* turret = w->Get<TurretController>(c.turret);
        SceneObject* muzzle = w->Find(std::string(c.turret) + "/Head/Muzzle");
        // Read before the first frame: the muzzle sits 0.8 m in front of the head's pivot and
        // swings away as the head turns.
        const Vec3 from = muzzle->transform.Position();
        Frames(1);
        // Both turrets are shown, so exactly one shot also means that the other one held its fire.
        ASSERT_EQ(Shots().size(), 1u);
        EXPECT_FALSE(turret->IsCanShot());
        // The shot leaves the muzzle exactly along the aim (no spread), while the head has only
        // begun to turn.
        const Vec3 firstAim = glm::normalize(c.foe + Vec3(0, 1, 0) - from);
        EXPECT_LT(glm::distance(Shots()[0]->transform().Position(), from), 1e-4f);
        EXPECT_GT(glm::dot(Shots()[0]->transform().Forward(), firstAim), 0.99999f);
        // Nearly 2 s for the head to settle. More shots are made meanwhile, which is why the first
        // one is checked before this.
        Frames(120);
        SceneObject* head = w->Find(std::string(c.turret) + "/Head");
        // Taken again because the muzzle has moved with the head, and from its new place the
        // target lies in another direction.
        const Vec3 aim = c.foe + Vec3(0, 1, 0) - muzzle->transform.Position();
        // The local yaw is relative to the turret's body. The enemy's body is turned by 180, so a
        // local 180 adds up to a world yaw of 0; the next check compares world directions and
        // needs no offset.
        EXPECT_LT(YawGap(head->transform.LocalEulerAngles().y, YawDegrees(aim) + c.localOffset), 0.5f);
        EXPECT_LT(YawGap(YawDegrees(head->transform.Forward()), YawDegrees(aim)), 0.5f);
        EXPECT_NEAR(head->transform.LocalEulerAngles().x, 0, 1e-3f);  // the head keeps level
        // The other turret's targets are on another layer, or out of its range.
        TurretController* other = w->Get<TurretController>(turret == player ? "EnemyTurret" : "PlayerTurret");
        EXPECT_EQ(other->shotsFired, 0);
    }
}

TEST_F(TurretTest, OfTwoTargetsInRangeOnlyTheFirstFoundIsShot) {
    // About 4.2 m and 7.8 m away, both within the radius.
    Load(Foe("Near", "Enemy", {3, 0, 3}) + "," + Foe("Far", "Enemy", {-6, 0, 5}));
    w->Find("PlayerTurret")->SetActive(true);
    const Vec3 muzzle = w->Find("PlayerTurret/Head/Muzzle")->transform.Position();
    Frames(1);
    ASSERT_EQ(player->hitColliders.size(), 2u);
    ASSERT_EQ(Shots().size(), 1u);
    // The order in which colliders are found is not fixed here, so the expected target is read
    // from the turret's own list. The rule is the first found, not the nearest.
    Collider* first = player->hitColliders.front().Get();
    const Vec3 aim = glm::normalize(first->transform().Position() + Vec3(0, 1, 0) - muzzle);
    EXPECT_GT(glm::dot(Shots()[0]->transform().Forward(), aim), 0.99999f);
}

TEST_F(TurretTest, ATargetKeptInRangeIsShotOnceACooldown) {
    Load(Foe("Foe", "Enemy", {0, 0, 7}));
    w->Find("PlayerTurret")->SetActive(true);
    // The first shot comes at once and the rest a cooldown apart, near 0, 1, up to 9 s: ten within
    // 10 s, not eleven. They live 60 s, so none has gone when they are counted.
    Frames(64 * 10);
    EXPECT_EQ(Shots().size(), 10u);
    EXPECT_EQ(player->shotsFired, 10);
}

TEST_F(TurretTest, ATurretDestroyedDuringItsCooldownFiresAgainOnceRebuilt) {
    Load(Foe("Foe", "Enemy", {0, 0, 7}));
    w->Find("PlayerTurret")->SetActive(true);
    Frames(1);
    ASSERT_EQ(player->shotsFired, 1);
    // Makes sure that the hit below falls inside the cooldown, which is the case under test.
    ASSERT_FALSE(player->IsCanShot());
    // Exactly the full health, so the turret is destroyed and hidden.
    player->GetDamage(100);
    ASSERT_FALSE(w->Shown("PlayerTurret"));
    Frames(64 * 3);
    // The site is built again: the same turret object is shown.
    w->Find("PlayerTurret")->SetActive(true);
    // A turret still waiting for the end of the interrupted cooldown would not fire in these two
    // frames.
    Frames(2);
    EXPECT_EQ(player->shotsFired, 2);
    EXPECT_EQ(player->HealthPoints(), 100);
    Frames(64 * 3);
    // Goes beyond the first shot after rebuilding: the cooldown has to run and end again, not just
    // be cleared once.
    EXPECT_EQ(player->shotsFired, 4);
}

TEST_F(TurretTest, ALevelWidensTheRadiusHealsToTheNewMaximumAndStrengthensNewShots) {
    Load();
    ShowPlayerWithWindow();
    EXPECT_TRUE(w->Shown("PlayerTurret/Stage1"));
    EXPECT_FALSE(w->Shown("PlayerTurret/Stage2"));
    // Leaves 70 of 100, so that healing to the new maximum of 150 can be told from merely adding
    // the 50 of the level, which would give 120.
    player->GetDamage(30);
    hero->GetCoins(100);  // exactly the price
    // Drops the events of the start-up and the window, so the count further down covers the
    // money-paid level alone.
    w->analytics->Clear();
    player->IncreaseLevelTurret();
    EXPECT_EQ(hero->CurrentMoney(), 0);
    EXPECT_EQ(player->CurrentLevel(), 2);
    EXPECT_EQ(player->currentCostLevel, 150);
    // One level adds 2 to the radius, 50 to the health, 5 to the damage and 50 to the price: 10 to
    // 12, 100 to 150, 5 to 10 and 100 to 150.
    EXPECT_EQ(player->radiusDetect, 12);
    EXPECT_EQ(player->Health(), 150);
    EXPECT_EQ(player->HealthPoints(), 150);
    EXPECT_EQ(TextOf("TurretWindow/Level"), "Level 2");
    EXPECT_EQ(TextOf("HUD/Money"), "0");
    // One stage model is shown at a time, the one of the current level.
    EXPECT_FALSE(w->Shown("PlayerTurret/Stage1"));
    EXPECT_TRUE(w->Shown("PlayerTurret/Stage2"));
    EXPECT_FALSE(w->Shown("PlayerTurret/Stage3"));
    EXPECT_EQ(prefs().GetInt("LevelPlayerTurret"), 2);
    EXPECT_EQ(prefs().GetInt("CostLevelPlayerTurret"), 150);
    EXPECT_EQ(prefs().GetInt("CurrentDistancePlayerTurret"), 12);
    EXPECT_EQ(prefs().GetInt("HealthPlayerTurret"), 150);
    EXPECT_EQ(prefs().GetInt("DamageBulletTurretShot"), 10);
    EXPECT_EQ(w->analytics->Events().size(), 0u);

    // The wider radius reaches a target at 11 m, and the shot carries the new damage.
    w->scene().Instantiate(
        Template{"templates/test_foe.json",
                 &w->world->templates.Put("templates/test_foe.json", Foe("Foe", "Enemy", {0, 0, 11}))});
    Frames(2);
    ASSERT_EQ(Shots().size(), 1u);
    EXPECT_EQ(Shots()[0]->damage, 10);
}

TEST_F(TurretTest, AnAdvertisementLevelLeavesThePriceAndTheCapRefusesBothWaysOfPaying) {
    Load();
    ShowPlayerWithWindow();
    // The hero has no money here, so the window offers the advertisement.
    EXPECT_TRUE(w->Shown("TurretWindow/Button/TextAD"));
    player->IncreaseLevelTurret();
    // The claim marks that this window asked, so the reward that follows is meant for it; it is
    // cleared once the level has been given.
    EXPECT_TRUE(player->isClaimReward);
    EXPECT_EQ(w->sdk->Count("ShowRewardedAd"), 1u);
    w->WatchAd();
    Frames(1);
    EXPECT_FALSE(player->isClaimReward);
    EXPECT_EQ(player->CurrentLevel(), 2);
    // Only a level paid for with money raises the price, so the 100 coins given next are again
    // exactly enough.
    EXPECT_EQ(player->currentCostLevel, 100);
    EXPECT_EQ(prefs().GetInt("CostLevelPlayerTurret"), 100);

    hero->GetCoins(100);
    player->IncreaseLevelTurret();  // to the cap, with money at the unchanged price
    EXPECT_EQ(player->CurrentLevel(), 3);
    EXPECT_EQ(hero->CurrentMoney(), 0);
    EXPECT_TRUE(w->Shown("PlayerTurret/Stage3"));
    // At level 3 of 3 there is no price left to show: the label says so, moves from x 60 to 0 and
    // keeps its y, and the coin is hidden.
    EXPECT_EQ(TextOf("TurretWindow/Button/Cost"), "MAX");
    EXPECT_FLOAT_EQ(w->Get<RectTransform>("TurretWindow/Button/Cost")->AnchoredPosition().x, 0);
    EXPECT_FLOAT_EQ(w->Get<RectTransform>("TurretWindow/Button/Cost")->AnchoredPosition().y, -40);
    EXPECT_FALSE(w->Shown("TurretWindow/Button/Coin"));

    // Without money no advertisement is asked for; with money nothing is taken.
    player->IncreaseLevelTurret();
    // Still the one request from before. The cap has to be checked ahead of the way of paying, or
    // the hero could watch an advertisement or spend money for nothing.
    EXPECT_EQ(w->sdk->Count("ShowRewardedAd"), 1u);
    EXPECT_FALSE(player->isClaimReward);
    hero->GetCoins(500);
    player->IncreaseLevelTurret();
    EXPECT_EQ(hero->CurrentMoney(), 500);
    EXPECT_EQ(player->CurrentLevel(), 3);
    EXPECT_EQ(prefs().GetInt("LevelPlayerTurret"), 3);
}

TEST_F(TurretTest, SavedProgressIsReadAtStartAndTheEnemyTurretSavesNothing) {
    // No value matches what the scene gives, so one that was not read would show. The radius of 14
    // fits level 3: 10 + 2 * 2.
    stored = {{"LevelPlayerTurret", 3}, {"CostLevelPlayerTurret", 250}, {"CurrentDistancePlayerTurret", 14}};
    Load();
    w->Find("PlayerTurret")->SetActive(true);
    w->Find("EnemyTurret")->SetActive(true);
    Frames(1);
    EXPECT_EQ(player->CurrentLevel(), 3);
    EXPECT_EQ(player->currentCostLevel, 250);
    EXPECT_EQ(player->radiusDetect, 14);
    EXPECT_TRUE(w->Shown("PlayerTurret/Stage3"));
    EXPECT_FALSE(w->Shown("PlayerTurret/Stage1"));
    EXPECT_EQ(TextOf("TurretWindow/Level"), "Level 3");
    // The highest level wins over the stored price of 250, which is read but not displayed.
    EXPECT_EQ(TextOf("TurretWindow/Button/Cost"), "MAX");
    // Key names end in the turret's side, so these are the names the enemy turret would use if it
    // saved.
    for (const char* prefix : {"Level", "CostLevel", "CurrentDistance", "Health"})
        EXPECT_FALSE(prefs().HasKey(std::string(prefix) + "EnemyTurret")) << prefix;
    EXPECT_EQ(enemy->CurrentLevel(), 1);

    // A fresh store gets all three keys from the scene's values.
    stored.clear();
    Load();
    w->Find("PlayerTurret")->SetActive(true);
    Frames(1);
    EXPECT_EQ(prefs().GetInt("LevelPlayerTurret"), 1);
    EXPECT_EQ(prefs().GetInt("CostLevelPlayerTurret"), 100);
    EXPECT_EQ(prefs().GetInt("CurrentDistancePlayerTurret"), 10);
}

TEST_F(TurretTest, TheWindowShowsTheFaceOfTheMomentWhenItOpens) {
    Load();
    w->Find("PlayerTurret")->SetActive(true);
    Frames(1);
    // At start-up the hero could not pay: the advertisement face, the price label untouched.
    EXPECT_TRUE(w->Shown("TurretWindow/Button/TextAD"));
    EXPECT_EQ(TextOf("TurretWindow/Button/Cost"), "?");
    // More than the price of 100, and given while the window is closed, so the face chosen at
    // start-up is out of date until the window opens.
    hero->GetCoins(120);
    player->ChangeTurretLevelingWindow(true);
    // The first call only creates the gate; this one opens the window and has to choose the face
    // again from the hero's present money.
    player->ChangeTurretLevelingWindow(true);
    ASSERT_TRUE(w->Shown("TurretWindow"));
    EXPECT_EQ(TextOf("TurretWindow/Button/Cost"), "100");
    EXPECT_TRUE(w->Shown("TurretWindow/Button/TextCoin"));
    EXPECT_FALSE(w->Shown("TurretWindow/Button/TextAD"));
}

TEST_F(TurretTest, HoweverTheWindowClosesNoLevelStaysClaimed) {
    struct Case {
        const char* way;
        // Takes the turret as an argument because each case loads a new world; a pointer captured
        // when the list is built would belong to an earlier one.
        std::function<void(TurretController&)> close;
    };
    const std::vector<Case> cases = {
        {"close button", [](TurretController& t) { t.CloseWindow(); }},
        {"hero walks off", [](TurretController& t) { t.ChangeTurretLevelingWindow(false); }},
        {"turret destroyed", [](TurretController& t) { t.GetDamage(1000); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        Load();
        ShowPlayerWithWindow();
        // With no advertisement ready the request stays open, so the claim is still set when the
        // window closes.
        w->sdk->ready = false;
        player->IncreaseLevelTurret();
        // Without a pending claim the three ways of closing would pass without testing anything.
        ASSERT_TRUE(player->isClaimReward);
        c.close(*player);
        // Gives closing a frame to take effect before the window and the claim are read.
        Frames(1);
        EXPECT_FALSE(w->Shown("TurretWindow"));
        EXPECT_FALSE(player->isClaimReward);
        // Another window's advertisement is watched: it pays that window alone.
        w->sdk->ready = true;
        // Rewards reach windows through their claims. If the turret's claim had survived the
        // closing, this reward would raise its level too.
        w->Get<ClaimWindowProbe>("Other")->RequestReward();
        w->WatchAd();
        // Only the destroyed turret needs showing again; it must not come back with the old claim
        // and collect the level then.
        w->Find("PlayerTurret")->SetActive(true);
        Frames(2);
        EXPECT_EQ(w->Get<ClaimWindowProbe>("Other")->grants, 1);
        EXPECT_EQ(player->CurrentLevel(), 1);
        // The saved level is checked as well, since a level granted by mistake would otherwise
        // last into the next load.
        EXPECT_EQ(prefs().GetInt("LevelPlayerTurret"), 1);
    }
}

}  // namespace
}  // namespace outpost::testing
