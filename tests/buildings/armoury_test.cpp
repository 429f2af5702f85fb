/*
 * Exercises the armoury's two upgrade tracks, attack and armour, from load to purchase. A test may
 * fill `stored` and call `Load` for a new scene, then presses the armoury's buttons and compares
 * its fields with the store, the labels, the hero and the reported events. A press is settled at
 * once when the hero has the money; otherwise it raises a claim that a watched rewarded ad grants
 * within the next frame. The claim tests make the ad unavailable first, so that a claim stays
 * pending while buttons are pressed or the window goes.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "EconomyScene.h"
#include "reliability/StoreFiles.h"
#include "platform/scene/TemplateCache.h"
#include "units/ProjectileController.h"

namespace outpost::testing {
namespace {

using ArmouryTest = EconomyTest;

// Names of the active children of `Looks`, in child order. Comparing the whole list checks both
// that the new look is on and that the one it replaces is off. The scene must hold a `Looks`
// object, since the result of `Find` is used directly.
std::vector<std::string> ShownLooks(World& world) {
    std::vector<std::string> out;
    for (SceneObject* look : world.scene().Find("Looks")->Children())
        if (look->ActiveSelf()) out.push_back(look->name);
    return out;
}

TEST_F(ArmouryTest, AFreshArmouryWritesItsGroupAndAStoredOneReadsAllOfIt) {
    // These values are in the store before any purchase, so loading a fresh armoury is enough to
    // write them.
    EXPECT_EQ(prefs().GetInt("LevelDamage"), 1);
    EXPECT_EQ(prefs().GetInt("CostDamage"), 50);
    EXPECT_EQ(prefs().GetInt("LevelArmour"), 1);
    EXPECT_EQ(prefs().GetInt("CostArmour"), 40);
    EXPECT_FALSE(prefs().HasKey("DamageBulletPlayer"));  // the bullets keep their 4 until a level

    // The sentinel decides for the group: a key of it that is missing reads 0.
    stored = {{"LevelDamage", 4}, {"CostDamage", 125}, {"LevelArmour", 2}};
    Load();
    EXPECT_EQ(armoury->currentLevelDamage, 4);
    EXPECT_EQ(armoury->currentCostDamage, 125);
    EXPECT_EQ(armoury->currentLevelArmour, 2);
    // `CostArmour` is left out of `stored`, and it reads 0 here instead of the fresh 40, because
    // `LevelDamage` is present.
    EXPECT_EQ(armoury->currentCostArmour, 0);
    EXPECT_EQ(TextOf("ArmouryWindow/DamageLevel"), "Level 4");
    EXPECT_EQ(TextOf("ArmouryWindow/ArmourLevel"), "Level 2");
}

TEST_F(ArmouryTest, AnUnreadableSentinelLeavesTheGroupsHealthyKeysAsTheyAre) {
    // The next load's store, as an edited file or an old bug could leave it.
    const fs::path next = dir / ("prefs" + std::to_string(loads + 1) + ".sqlite");
    {
        // The block ends the life of this `Prefs` before the raw SQL below changes the same file.
        Prefs p;
        ASSERT_TRUE(p.Open(next));
        for (const auto& [key, value] : std::vector<std::pair<std::string, int>>{
                 {"LevelDamage", 4}, {"CostDamage", 125}, {"LevelArmour", 3}, {"CostArmour", 90}})
            p.SetInt(key, value);
        ASSERT_TRUE(p.Commit());
    }
    // Only this row becomes text; the other three stay the integers written above, so a difference
    // after the load can come from this key alone.
    Sql(next, "UPDATE prefs SET value = 'abc' WHERE key = 'LevelDamage'");
    Load();
    EXPECT_EQ(armoury->currentLevelDamage, 1);  // as at a fresh start
    // 125 is the stored price. Had the group been written afresh, it would be 50 here, with 1 and
    // 40 for the armour.
    EXPECT_EQ(armoury->currentCostDamage, 125);
    EXPECT_EQ(armoury->currentLevelArmour, 3);
    EXPECT_EQ(armoury->currentCostArmour, 90);
    EXPECT_EQ(TextOf("ArmouryWindow/ArmourLevel"), "Level 3");
    Frames(2);
    // Ending the world lets go of its store, so the raw reads below see what is finally in the
    // file. Nothing may use `w` or `armoury` after this.
    w.reset();
    EXPECT_EQ(RawValue(next, "LevelArmour"), "integer 3");
    EXPECT_EQ(RawValue(next, "CostArmour"), "integer 90");
    EXPECT_EQ(RawValue(next, "CostDamage"), "integer 125");
    EXPECT_EQ(RawValue(next, "LevelDamage"), "text abc");  // a reading never writes
}

TEST_F(ArmouryTest, AnAttackLevelBoughtWithExactlyThePriceRaisesTheHerosBullets) {
    // Exactly the starting price, so the purchase has to accept money equal to the cost and leave
    // 0.
    hero->CurrentMoney(50);
    OpenArmoury();
    EXPECT_EQ(TextOf("ArmouryWindow/DamageCost"), "50");
    EXPECT_TRUE(w->Shown("ArmouryWindow/DamageCoin"));
    EXPECT_FALSE(w->Shown("ArmouryWindow/DamageAD"));
    armoury->IncreaseDamagePlayer();
    EXPECT_EQ(hero->CurrentMoney(), 0);
    EXPECT_EQ(armoury->currentCostDamage, 75);
    EXPECT_EQ(armoury->currentLevelDamage, 2);
    EXPECT_EQ(prefs().GetInt("LevelDamage"), 2);
    EXPECT_EQ(prefs().GetInt("CostDamage"), 75);
    EXPECT_EQ(prefs().GetInt("Money"), 0);
    // One level adds 2 to the bullets' 4.
    EXPECT_EQ(prefs().GetInt("DamageBulletPlayer"), 6);
    EXPECT_EQ(prefs().GetInt("StageProgressionDamage"), 1);
    // An attack level changes the gun's look only: Gun0 gives way to Gun1 while Armour0 stays.
    EXPECT_EQ(ShownLooks(*w->world), (std::vector<std::string>{"Armour0", "Gun1"}));
    EXPECT_EQ(TextOf("ArmouryWindow/DamageLevel"), "Level 2");
    // Short of the new price, the button shows its ad face and keeps the old price label.
    EXPECT_TRUE(w->Shown("ArmouryWindow/DamageAD"));
    EXPECT_FALSE(w->Shown("ArmouryWindow/DamageCoin"));
    EXPECT_EQ(TextOf("ArmouryWindow/DamageCost"), "50");
    EXPECT_EQ(StepEvents(), std::vector<std::string>{"leveling increase_attack"});
    // The hero is out of money after the purchase, yet the paid press must not have asked for an
    // ad as well.
    EXPECT_TRUE(RewardedPlacements().empty());

    // A bullet fired from now on reads the raised damage at its start.
    SceneObject* shot = w->scene().Instantiate(
        Template{"templates/test_bullet.json", &w->world->templates.Get("templates/test_bullet.json")}, Vec3(0, 50, 0),
        Quat(1, 0, 0, 0));
    // The bullet takes its damage when it starts, so a frame has to run before the field is read.
    Frames(1);
    EXPECT_EQ(shot->GetComponent<ProjectileController>()->damage, 6);
}

TEST_F(ArmouryTest, AnArmourLevelFromAnAdRaisesTheResistanceButNotThePrice) {
    OpenArmoury();
    // The hero has been given no money in this test, so the press cannot pay the 40 and asks for
    // an ad.
    armoury->IncreaseArmourPlayer();
    EXPECT_EQ(RewardedPlacements(), std::vector<std::string>{"increase_armour"});
    w->WatchAd();
    Frames(1);
    EXPECT_EQ(armoury->currentLevelArmour, 2);
    // A level from an ad leaves the price at 40, whereas a paid level raises it, as attack goes
    // from 50 to 75.
    EXPECT_EQ(armoury->currentCostArmour, 40);
    EXPECT_FLOAT_EQ(hero->DamageResistance(), 1.5f);
    EXPECT_FLOAT_EQ(prefs().GetFloat("DamageResistance"), 1.5f);
    EXPECT_EQ(prefs().GetInt("StageProgressionArmour"), 1);
    EXPECT_EQ(ShownLooks(*w->world), (std::vector<std::string>{"Armour1", "Gun0"}));
    EXPECT_EQ(TextOf("ArmouryWindow/ArmourLevel"), "Level 2");
    EXPECT_EQ(StepEvents(), std::vector<std::string>{"leveling increase_armour"});
    // With the claim down again, the reward that is still held finds nothing to grant in the
    // frames below.
    EXPECT_FALSE(armoury->isClaimRewardArmour);
    // The grant happens once, although the gateway still holds the reward.
    Frames(3);
    EXPECT_EQ(armoury->currentLevelArmour, 2);
}

TEST_F(ArmouryTest, OnlyTheLastButtonPressedIsClaimed) {
    struct Case {
        const char* name;
        std::vector<std::function<void(LevelingPlayerBuildController&)>> presses;
        bool damage, armour;
        int levelDamage, levelArmour;
    };
    const auto attack = [](LevelingPlayerBuildController& a) { a.IncreaseDamagePlayer(); };
    const auto armour = [](LevelingPlayerBuildController& a) { a.IncreaseArmourPlayer(); };
    // The last press wins: after armour then attack, only the attack claim stands and the levels
    // end at 2 and 1.
    const std::vector<Case> cases = {
        {"armour then attack", {armour, attack}, true, false, 2, 1},
        {"attack then armour", {attack, armour}, false, true, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Load();
        OpenArmoury();
        // With no ad ready, a press leaves its claim pending and shows nothing, so both buttons
        // can be pressed before any reward arrives.
        w->sdk->ready = false;
        for (const auto& press : c.presses) press(*armoury);
        EXPECT_EQ(armoury->isClaimRewardDamage, c.damage);
        EXPECT_EQ(armoury->isClaimRewardArmour, c.armour);
        EXPECT_FALSE(armoury->isClaimInterReward);
        w->sdk->ready = true;
        // The last button is pressed again now that an ad can be shown; the earlier button's claim
        // must not come back with it.
        c.presses.back()(*armoury);
        w->WatchAd();
        Frames(1);
        EXPECT_EQ(armoury->currentLevelDamage, c.levelDamage);
        EXPECT_EQ(armoury->currentLevelArmour, c.levelArmour);
    }
}

TEST_F(ArmouryTest, OnlyAnAttackLevelBoughtWithMoneyEndsTheTutorialStep) {
    // The value 1 means the step is under way. It has to be set before `Load`, because the scene
    // made in the set-up knows nothing of it.
    stored = {{"TutorialFingerLeveling", 1}};
    Load();
    EXPECT_TRUE(w->Shown("ArmouryFinger"));
    EXPECT_TRUE(hero->IsStartTutorialFinger());
    OpenArmoury();
    // From an ad: a level, and the hand stays.
    armoury->IncreaseDamagePlayer();
    w->WatchAd();
    Frames(1);
    EXPECT_EQ(armoury->currentLevelDamage, 2);
    EXPECT_EQ(prefs().GetInt("TutorialFingerLeveling"), 1);
    EXPECT_TRUE(w->Shown("ArmouryFinger"));
    // Armour with money: a level, and the hand stays.
    hero->CurrentMoney(40);
    armoury->IncreaseArmourPlayer();
    EXPECT_EQ(prefs().GetInt("TutorialFingerLeveling"), 1);
    // Attack with money ends the step.
    hero->CurrentMoney(50);
    // The ad raised the level to 2 but left the price at 50, so 50 coins still buy level 3.
    armoury->IncreaseDamagePlayer();
    EXPECT_EQ(prefs().GetInt("TutorialFingerLeveling"), 2);
    EXPECT_FALSE(w->Shown("ArmouryFinger"));
    EXPECT_FALSE(hero->IsStartTutorialFinger());
    EXPECT_EQ(armoury->currentLevelDamage, 3);
    // The level from the ad is reported too, but without a tutorial event. The paid one reports
    // the end of the step before its own level.
    EXPECT_EQ(StepEvents(), (std::vector<std::string>{"leveling increase_attack", "leveling increase_armour",
                                                      "tutorial increase_attack", "leveling increase_attack"}));
    // Two attack levels, one from an ad and one paid: 4 + 2 + 2.
    EXPECT_EQ(prefs().GetInt("DamageBulletPlayer"), 8);
}

// A window's claims end with the window, whichever way it goes; a claim left behind would be
// granted by a rewarded ad watched for something else.
TEST_F(ArmouryTest, EveryWayTheWindowGoesTakesBothClaimsAlong) {
    // The lambdas reach `armoury` and `w` through the fixture when they are called, so they act on
    // the scene of the latest `Load` although they are made before it.
    const std::vector<std::pair<const char*, std::function<void()>>> closings = {
        {"close button", [&] { armoury->CloseWindow(); }},
        {"leaving the zone", [&] { armoury->ChangeLevelingPlayerBuildWindow(false); }},
        {"the building falls and is built again",
         [&] {
             armoury->GetDamage(1000);
             Frames(1);
             w->Find("Armoury")->SetActive(true);
         }},
    };
    for (const auto& [how, close] : closings) {
        for (const bool attack : {false, true}) {
            SCOPED_TRACE(std::string(how) + (attack ? ", attack" : ", armour"));
            Load();
            OpenArmoury();
            // Keeps the claim pending, so that closing the window is what has to drop it.
            w->sdk->ready = false;
            if (attack)
                armoury->IncreaseDamagePlayer();
            else
                armoury->IncreaseArmourPlayer();
            close();
            Frames(2);
            EXPECT_FALSE(w->Shown("ArmouryWindow"));
            w->sdk->ready = true;
            // Another window asks for a reward of its own. The ad watched next must pay that
            // request once and raise neither armoury level.
            ClaimWindowProbe* other = w->Get<ClaimWindowProbe>("Other");
            other->RequestReward();
            w->WatchAd();
            Frames(2);
            EXPECT_EQ(other->grants, 1);
            EXPECT_EQ(armoury->currentLevelDamage, 1);
            EXPECT_EQ(armoury->currentLevelArmour, 1);
            EXPECT_FALSE(armoury->isClaimRewardDamage || armoury->isClaimRewardArmour);
        }
    }
}

}  // namespace
}  // namespace outpost::testing
