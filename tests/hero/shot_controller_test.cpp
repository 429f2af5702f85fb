#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "TestWorld.h"
#include "hero/MovementPlayer.h"
#include "hero/PlayerController.h"
#include "hero/ShotController.h"
#include "platform/animation/Animator.h"
#include "platform/audio/AudioSource.h"

namespace outpost::testing {
namespace {

constexpr float kDt = 1.0f / 60.0f;

// The hero at the origin facing +z with its gun: a trigger volume 8 m wide reaching 10 m ahead
// (x in [-4, 4], z in [0, 10]) and a detection sphere of 6 m around the hero. Enemies are placed
// by each test; "Shot" copies stand for the projectiles.
const char* kGunScene = R"({
  "layers": ["Default", "Player", "Enemy", "EnemyBuilding", "PlayerShot", "PlayerUnit"],
  "layerCollisions": { "PlayerShot": ["Enemy", "EnemyBuilding"], "PlayerUnit": ["Player", "Default"] },
  "objects": [
    { "name": "Hero", "layer": "Player", "components": [
        { "type": "RigidBody", "useGravity": false, "freezePositionY": true,
          "freezeRotationX": true, "freezeRotationY": true, "freezeRotationZ": true },
        { "type": "CapsuleCollider", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0] },
        { "type": "Animator", "parameters": { "StateUp": 0, "StateDown": 0 } },
        { "type": "MovementPlayer", "maximumSpeed": 5, "speedRotation": 4, "_shotController": { "ref": "Hero/Gun" } },
        { "type": "PlayerController", "health": 100,
          "_animator": { "ref": "Hero" }, "_shotController": { "ref": "Hero/Gun" },
          "weapon": { "ref": "Hero/Rifle" }, "pickaxe": { "ref": "Hero/Pickaxe" }, "inventory": { "ref": "Hero/Stack" },
          "trajectoryShot": { "ref": "Hero/AimLine" }, "triggerShot": { "ref": "Hero/Gun" },
          "disableObjects": [ { "ref": "Hero/Gun" } ] } ],
      "children": [
        { "name": "Rifle", "active": false, "children": [ { "name": "Muzzle", "position": [0.3, 1, 0.8] } ] },
        { "name": "Pickaxe" }, { "name": "Stack" }, { "name": "AimLine", "active": false },
        { "name": "Gun", "layer": "PlayerShot", "components": [
            { "type": "BoxCollider", "isTrigger": true, "size": [8, 2, 10], "center": [0, 1, 5] },
            { "type": "ShotController", "spread": [0, 0, 0], "speedRotation": 6, "radiusDetect": 6, "cooldownShot": 0.5,
              "hitCollidersPosition": { "ref": "Hero" }, "layerMaskEnemy": ["Enemy", "EnemyBuilding"],
              "placeSpawnProjectile": { "ref": "Hero/Rifle/Muzzle" }, "projectilePrefab": "test/shot.json",
              "regionTarget": { "ref": "Target" }, "_movementPlayer": { "ref": "Hero" },
              "_playerController": { "ref": "Hero" }, "_animator": { "ref": "Hero" },
              "audioSourceShot": { "ref": "Hero/Gun/Sound" } } ],
          "children": [ { "name": "Sound", "components": [ { "type": "AudioSource", "clip": "shot_rifle" } ] } ] } ] },
    { "name": "Target", "active": false }
  ] })";

// What may come into the gun's reach: a body on a layer, carrying a unit, a building or nothing.
std::string Thing(const std::string& name, const std::string& layer, const std::string& component, Vec3 at) {
    const std::string carried = component.empty() ? "" : R"(, { "type": ")" + component + R"(" })";
    return R"({ "name": ")" + name + R"(", "layer": ")" + layer + R"(", "position": [)" +
           std::to_string(at.x) + ", " + std::to_string(at.y) + ", " + std::to_string(at.z) +
           R"(], "components": [
        { "type": "RigidBody", "isKinematic": true },
        { "type": "BoxCollider", "size": [1, 2, 1], "center": [0, 1, 0] })" +
           carried + " ] }";
}

class Gun : public ::testing::Test {
protected:
    void SetUp() override {
        world = MakeWorld();
        world->templates.Put("test/shot.json", R"({ "name": "Shot" })");
        scene().LoadFromString(kGunScene, "gun.json");
        gun = scene().FindFirst<ShotController>();
        hero = scene().FindFirst<PlayerController>();
        movement = scene().FindFirst<MovementPlayer>();
        world->prefs.SetInt("SoundEnable", 1);
        world->prefs.SetInt("VibrationEnable", 1);
    }
    Scene& scene() { return world->scene(); }
    SceneObject* Add(const std::string& name, const std::string& layer, const std::string& component,
                     Vec3 at) {
        world->templates.Put("test/" + name + ".json", Thing(name, layer, component, at));
        Template t{"test/" + name + ".json", &world->templates.Get("test/" + name + ".json")};
        return scene().Instantiate(t, at, Quat(1, 0, 0, 0));
    }
    void Run(float seconds) { Step(scene(), static_cast<int>(std::lround(seconds / kDt)), kDt); }
    std::vector<SceneObject*> Shots() {
        std::vector<SceneObject*> out;
        for (SceneObject* root : scene().Roots())
            if (root->name == "Shot" && !root->IsDestroyed()) out.push_back(root);
        return out;
    }
    float HeroYaw() { return hero->transform().EulerAngles().y; }
    bool Marked() { return scene().Find("Target")->ActiveSelf(); }

    std::unique_ptr<World> world;
    ShotController* gun = nullptr;
    PlayerController* hero = nullptr;
    MovementPlayer* movement = nullptr;
};

TEST_F(Gun, OnlyEnemyUnitsAndBuildingsInsideTheTriggerAreShotAt) {
    struct Case {
        const char* layer;
        const char* component;
        size_t shots;
    };
    for (const Case c :
         {Case{"Enemy", "BotController", 1}, Case{"EnemyBuilding", "CompleteBuildingController", 1},
          Case{"Enemy", "", 0}, Case{"PlayerUnit", "BotController", 0}}) {
        SetUp();
        Add("Thing", c.layer, c.component, Vec3(0, 0, 8));
        Run(0.1f);
        EXPECT_EQ(Shots().size(), c.shots) << c.layer << " " << c.component;
        EXPECT_EQ(scene().Find("Hero/Rifle")->ActiveSelf(), c.shots > 0) << "fighting mode";
    }
}

TEST_F(Gun, AShotPlaysItsAnimationSoundAndVibrationAndLeavesAlongTheGunsFacing) {
    hero->transform().SetRotation(QuatFromEuler(Vec3(0, 90, 0)));  // facing +x
    Add("Grunt", "Enemy", "BotController", Vec3(8, 0, 0));         // ahead, beyond the sphere
    // Frame by frame: outside the sphere the engagement ends in the frame after the shot, and the
    // arms go back to idle with it.
    for (int i = 0; i < 10 && Shots().empty(); ++i) Run(kDt);
    ASSERT_EQ(Shots().size(), 1u);
    const SceneObject* shot = Shots().front();
    const Vec3 forward = shot->transform.Rotation() * Vec3(0, 0, 1);
    EXPECT_NEAR(forward.x, 1, 1e-4f);
    EXPECT_NEAR(forward.y, 0, 1e-4f);
    EXPECT_NEAR(forward.z, 0, 1e-4f);
    const Vec3 muzzle = scene().Find("Hero/Rifle/Muzzle")->transform.Position();
    EXPECT_LT(glm::distance(shot->transform.Position(), muzzle), 1e-4f);
    EXPECT_EQ(hero->_animator->GetInteger("StateUp"), static_cast<int>(StateAnim::Attack));
    EXPECT_EQ(scene().Find("Hero/Gun/Sound")->GetComponent<AudioSource>()->PlayCount(), 1);
    EXPECT_EQ(world->haptics.ImpactCount(), 1);

    // With both switches off the next shot is silent and still.
    world->prefs.SetInt("SoundEnable", 0);
    world->prefs.SetInt("VibrationEnable", 0);
    Run(0.6f);
    EXPECT_EQ(Shots().size(), 2u);
    EXPECT_EQ(scene().Find("Hero/Gun/Sound")->GetComponent<AudioSource>()->PlayCount(), 1);
    EXPECT_EQ(world->haptics.ImpactCount(), 1);
}

TEST_F(Gun, ASecondEnemyDuringTheCooldownBringsNoExtraShot) {
    Add("First", "Enemy", "BotController", Vec3(-2, 0, 8));
    Run(0.1f);
    ASSERT_EQ(Shots().size(), 1u);
    Add("Second", "Enemy", "BotController", Vec3(2, 0, 8));
    Run(0.3f);  // 0.4 s after the shot: still cooling down
    EXPECT_EQ(Shots().size(), 1u);
    EXPECT_FALSE(gun->IsCanShot());
    Run(0.2f);  // past 0.5 s: one more, whatever the number of enemies inside
    EXPECT_EQ(Shots().size(), 2u);
}

TEST_F(Gun, TheStandingHeroTurnsOnlyToEnemiesInsideTheDetectionSphere) {
    // Inside the trigger, 8.5 m away: shot at, but not turned to.
    Add("Far", "Enemy", "BotController", Vec3(3, 0, 8));
    Run(1.0f);
    EXPECT_GE(Shots().size(), 2u);
    EXPECT_FALSE(gun->IsHaveEnemy());
    EXPECT_NEAR(HeroYaw(), 0, 1e-3f);
    EXPECT_FALSE(Marked());

    // 5 m away at 36.87 degrees: the hero turns to it and marks it.
    SceneObject* near = Add("Near", "Enemy", "BotController", Vec3(3, 0, 4));
    Run(2.0f);
    EXPECT_TRUE(gun->IsHaveEnemy());
    EXPECT_NEAR(HeroYaw(), glm::degrees(std::atan2(3.0f, 4.0f)), 0.5f);
    ASSERT_TRUE(Marked());
    EXPECT_EQ(scene().Find("Target")->transform.Position(), near->transform.Position());
}

TEST_F(Gun, TheWalkingHeroNeverTurnsToTheEnemyAndTheMarkerHidesAtOnce) {
    movement->GetMovementVector(Vec2(0, 1));  // walking straight ahead, along +z
    Add("Near", "Enemy", "BotController", Vec3(3, 0, 4));
    for (int i = 0; i < 12; ++i) {
        Run(kDt);
        EXPECT_EQ(HeroYaw(), 0) << "frame " << i;
        EXPECT_FALSE(Marked()) << "frame " << i;
    }
    EXPECT_GE(Shots().size(), 1u);  // it fires all the same, along its walk

    movement->GetMovementVector(Vec2(0, 0));
    Run(0.3f);
    EXPECT_TRUE(Marked());
    EXPECT_GT(HeroYaw(), 1);
    // The marker goes in the frame in which the hero is moving again.
    movement->GetMovementVector(Vec2(0, 1));
    for (int i = 0; i < 3 && !movement->IsMoving(); ++i) Run(kDt);
    ASSERT_TRUE(movement->IsMoving());
    EXPECT_FALSE(Marked());
}

// Hiding the gun's object stops its cooldown with it; the two ways back re-arm the gun.
TEST_F(Gun, TheGunFiresAgainAfterARevive) {
    Add("Grunt", "Enemy", "BotController", Vec3(0, 0, 8));
    Run(0.1f);
    ASSERT_EQ(Shots().size(), 1u);
    hero->GetDamage(1000);
    Run(1.0f);  // the cooldown would have ended twice over
    hero->Revive();
    Run(0.1f);
    EXPECT_EQ(Shots().size(), 2u);
}

TEST_F(Gun, TheGunFiresAgainAfterTheExoskeletonRide) {
    Add("Grunt", "Enemy", "BotController", Vec3(0, 0, 8));
    Run(0.1f);
    ASSERT_EQ(Shots().size(), 1u);
    hero->MergeExosceleton(100);
    Run(1.0f);
    EXPECT_EQ(Shots().size(), 1u);  // the trigger is off for the ride
    hero->RemoveExoskeleton();
    Run(0.1f);
    EXPECT_EQ(Shots().size(), 2u);
    EXPECT_FALSE(gun->IsCanShot());  // and it cools down as before
    Run(0.5f);
    EXPECT_EQ(Shots().size(), 3u);
}

}  // namespace
}  // namespace outpost::testing
