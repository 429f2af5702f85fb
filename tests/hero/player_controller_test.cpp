/*
 * Checks the hero's own state: the carried stack, money, health, death and revival, and the armour
 * look. Calls on the hero change its fields, and the tests then compare these with the stored
 * preferences, the HUD texts and the visible scene objects, which have to agree. Tests about
 * restarts load twice from one preferences file, so the second hero starts from what the first
 * world stored. Stored values outside their valid range are read as usable ones.
 */
#include <gtest/gtest.h>

#include "HeroScene.h"
#include "platform/ui/Slider.h"

namespace outpost::testing {
namespace {

// Positions are relative to the parent, so the hero's place and facing don't affect the expected
// numbers.
Vec3 Local(const Ref<ResourceController>& r) { return r->transform().localPosition; }

TEST_F(HeroTest, TheStackFillsTwoColumnsSixteenRowsThenANewLayer) {
    Load();
    // A layer holds 2 x 16 = 32 pieces, so 33 is the smallest count that opens a second one. Index
    // 31 is in row 15, at 15 x 0.19 = 2.85; index 32 returns to the first column and row, with z
    // moved back by 0.16.
    hero->GetResource(33);
    ASSERT_EQ(hero->resourceControllers.size(), 33u);
    EXPECT_EQ(Local(hero->resourceControllers[0]), Vec3(0.16f, 0, 0));
    EXPECT_EQ(Local(hero->resourceControllers[1]), Vec3(0.32f, 0, 0));
    EXPECT_NEAR(Local(hero->resourceControllers[2]).y, 0.19f, 1e-6f);
    EXPECT_NEAR(Local(hero->resourceControllers[31]).y, 2.85f, 1e-4f);
    const Vec3 p33 = Local(hero->resourceControllers[32]);
    EXPECT_NEAR(p33.x, 0.16f, 1e-6f);
    EXPECT_EQ(p33.y, 0.0f);
    EXPECT_NEAR(p33.z, -0.16f, 1e-6f);
    EXPECT_EQ(prefs().GetInt("Resources"), 33);
    EXPECT_EQ(scene().Find("HUD/Resources")->GetComponent<Text>()->text, "33");
}

TEST_F(HeroTest, CarriedResourcesAndMoneySurviveARestartWithTheirStack) {
    TempDir dir;
    Load(dir / "p.sqlite");
    hero->GetResource(5);
    hero->GetCoins(40);
    EXPECT_EQ(prefs().GetInt("Money"), 40);
    Step(scene(), 1);
    Load(dir / "p.sqlite");
    EXPECT_EQ(hero->CurrentResource(), 5);
    EXPECT_EQ(hero->CurrentMoney(), 40);
    // The pieces of the first scene are gone, so the stack has to be rebuilt from the stored
    // count.
    EXPECT_EQ(hero->resourceControllers.size(), 5u);
    EXPECT_EQ(scene().Find("HUD/Money")->GetComponent<Text>()->text, "40");
}

TEST_F(HeroTest, FloatingGainTextShowsTheAmountTurnedByThePlacesPitchOnly) {
    Load();
    hero->GetCoins(7);
    // An assertion that ends the test is needed here, since the next lines dereference the
    // reference.
    ASSERT_TRUE(hero->moneyText);
    EXPECT_EQ(hero->moneyText->object().GetComponent<Text>()->text, "+7 <sprite=0>");
    const Vec3 e = hero->moneyText->transform().EulerAngles();
    EXPECT_NEAR(e.x, 30, 1e-3f);
    EXPECT_NEAR(e.y, 0, 1e-3f);
    EXPECT_NEAR(e.z, 0, 1e-3f);
}

struct DamageCase {
    float resistance;
    int health, hit, expected;
};

TEST_F(HeroTest, DamageIsDividedByResistanceAndTruncated) {
    // The quotient is truncated before it is subtracted: 25 / 2 = 12.5 becomes 12 and leaves 88,
    // where truncating the remaining health would leave 87. A hit of 3 at resistance 4 is 0.75,
    // becomes 0 and does no harm.
    for (const DamageCase c : {DamageCase{2, 100, 25, 88}, DamageCase{1, 100, 25, 75}, DamageCase{4, 100, 3, 100}}) {
        Load();
        hero->DamageResistance(c.resistance);
        hero->GetDamage(c.hit);
        EXPECT_EQ(hero->healthPoints, c.expected) << "resistance " << c.resistance << " hit " << c.hit;
    }
}

TEST_F(HeroTest, AHitToExactlyZeroKillsOnceAndReviveRestoresTheSavedMaximum) {
    Load();
    hero->IncreaseHealth(20);  // saved maximum 120
    hero->GetDamage(120);
    EXPECT_TRUE(hero->isDie);
    // Death turns off movement and makes the body kinematic. Revive has to undo both, or the hero
    // would live but stay fixed in place.
    EXPECT_FALSE(movement->Enabled());
    EXPECT_TRUE(hero->GetComponent<RigidBody>()->IsKinematic());
    EXPECT_EQ(hero->_animator->GetInteger("StateUp"), static_cast<int>(StateAnim::Die));
    hero->GetDamage(5);  // a dead hero does not die again
    EXPECT_TRUE(hero->isDie);
    hero->Revive();
    EXPECT_FALSE(hero->isDie);
    // The 120 comes from the raised, saved maximum; the scene's own value is 100.
    EXPECT_EQ(hero->healthPoints, 120);
    EXPECT_TRUE(movement->Enabled());
    EXPECT_FALSE(hero->GetComponent<RigidBody>()->IsKinematic());
}

TEST_F(HeroTest, TheFirstHitShowsTheHealthBarInGatheringMode) {
    Load();
    SceneObject* bar = scene().Find("HUD/HealthBar");
    EXPECT_FALSE(bar->ActiveSelf());  // gathering mode hides it
    EXPECT_TRUE(scene().Find("Hero/Pickaxe")->ActiveSelf());
    hero->GetDamage(1);
    EXPECT_TRUE(bar->ActiveSelf());
    // The pickaxe is still out, so the bar appeared without a change to fighting mode.
    EXPECT_TRUE(scene().Find("Hero/Pickaxe")->ActiveSelf());
}

TEST_F(HeroTest, ArmourUpgradesStopAtTheLastLookAndHideTheHair) {
    Load();
    hero->ChangeProgressionArmor();
    // There are two looks, 0 and 1. The second upgrade finds the last one in use and must not move
    // the index past the list.
    hero->ChangeProgressionArmor();
    EXPECT_EQ(hero->stageProgressionArmour, 1);
    EXPECT_EQ(prefs().GetInt("StageProgressionArmour"), 1);
    EXPECT_FALSE(scene().Find("Hero/Armour0")->ActiveSelf());
    EXPECT_TRUE(scene().Find("Hero/Armour1")->ActiveSelf());
    EXPECT_FALSE(scene().Find("Hero/Hair")->ActiveSelf());
}

TEST_F(HeroTest, AStoredLookStageOutsideItsListReadsTheLastOne) {
    TempDir dir;
    {
        // The inner scope destroys this world before Load opens the same file, so the hero starts
        // from values already stored.
        auto w = MakeWorld(dir / "p.sqlite");
        w->prefs.SetInt("StageProgressionArmour", 9);
        w->prefs.SetInt("Money", -50);
    }
    Load(dir / "p.sqlite");
    // Stage 9 is past the end and reads as the last index, 1; the negative money reads as 0.
    EXPECT_EQ(hero->stageProgressionArmour, 1);
    EXPECT_TRUE(scene().Find("Hero/Armour1")->ActiveSelf());
    EXPECT_EQ(hero->CurrentMoney(), 0);
}

// A stored maximum below 1 would give a living hero with no health to lose: it reads the
// scene's maximum, at start and at a revive, and stays stored until the hospital raises it.
TEST_F(HeroTest, AStoredMaximumHealthBelowOneReadsTheScenesMaximum) {
    TempDir dir;
    {
        auto w = MakeWorld(dir / "p.sqlite");
        w->prefs.SetInt("Health", -100);
    }
    Load(dir / "p.sqlite");
    Step(scene(), 1);
    EXPECT_EQ(hero->health, 100);
    EXPECT_EQ(hero->healthPoints, 100);
    hero->GetDamage(30);
    EXPECT_FALSE(hero->isDie);
    EXPECT_EQ(hero->healthPoints, 70);
    // The hit equals the 70 points left, so health reaches exactly zero, which already counts as
    // death.
    hero->GetDamage(70);
    EXPECT_TRUE(hero->isDie);
    hero->Revive();
    EXPECT_EQ(hero->healthPoints, 100);
    EXPECT_EQ(prefs().GetInt("Health"), -100);  // a reading never writes
    hero->IncreaseHealth(20);
    // The increase builds on the maximum as read, 100 + 20 = 120. Adding to the stored number
    // would give -80.
    EXPECT_EQ(prefs().GetInt("Health"), 120);
}

}  // namespace
}  // namespace outpost::testing
