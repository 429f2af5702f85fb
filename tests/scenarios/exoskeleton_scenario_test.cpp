#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "TestWorld.h"
#include "hero/ExoskeletonController.h"
#include "hero/ExoskeletonLogic.h"
#include "hero/PlayerController.h"
#include "hero/ShotController.h"
#include "platform/ui/UiSystem.h"
#include "units/BotController.h"

namespace outpost::testing {
namespace {

constexpr float kDt = 1.0f / 60;

// The authored level at level 2: the player drives the hero to the patrolling exoskeleton, the
// offer opens, the advertisement of the local ad network plays out, and the hero rides it into
// an enemy soldier, smashing it; when the ride's time is up the hero steps out and the gun
// fires again.
TEST(ExoskeletonScenario, DriveToTheWalkerRideItSmashAnEnemyAndShootAgainAfterwards) {
    TempDir dir;
    MakeWorld(dir / "prefs.sqlite")->prefs.SetInt("NumberWave", 2);
    auto world = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
    Scene& scene = world->scene();
    scene.Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
    ASSERT_TRUE(PassFirstStart(scene));
    auto* exo = scene.FindFirst<ExoskeletonController>();
    auto* hero = scene.FindFirst<PlayerController>();
    ASSERT_TRUE(exo && hero);
    ExoskeletonLogic* mech = exo->_exoskeletonLogic.Get();
    ASSERT_TRUE(mech && mech->object().ActiveInHierarchy());
    const auto windowShown = [&] { return scene.Find("ExoskeletonWindow/Window")->ActiveInHierarchy(); };

    // After the walker, however it turns.
    for (int tries = 0; tries < 60 && !windowShown(); ++tries)
        DragTo(scene, hero->transform(), mech->transform().Position(), 1.5f, 0.5f);
    Step(scene, 12, kDt);
    ASSERT_TRUE(windowShown());
    EXPECT_FALSE(scene.Find("Canvas")->ActiveInHierarchy());

    ASSERT_TRUE(UiSystem::Of(scene)->Click("ExoskeletonWindow/Window/Accept"));
    for (int i = 0; i < 15 * 60 && !hero->IsEquipExosceleton(); ++i) Step(scene, 1, kDt);
    ASSERT_TRUE(hero->IsEquipExosceleton());
    EXPECT_FALSE(windowShown());
    EXPECT_TRUE(scene.Find("ExoskeletonSystem")->ActiveInHierarchy());
    EXPECT_TRUE(scene.Find("Hero/ExoAttack")->ActiveSelf());
    EXPECT_FALSE(scene.Find("Hero/GunTrigger")->ActiveSelf());
    EXPECT_FALSE(hero->_animator->Enabled());

    // An enemy soldier 7 m ahead: the hero walks the exoskeleton into it.
    const Vec3 ahead = hero->transform().Position() + hero->transform().TransformDirection(Vec3(0, 0, 7));
    const Template soldier{"templates/units/enemy_soldier.json",
                           &world->templates.Get("templates/units/enemy_soldier.json")};
    Ref<BotController> enemy(scene.Instantiate(soldier, ahead, QuatFromEuler(Vec3(0, 180, 0)))->GetComponent<BotController>());
    ASSERT_TRUE(enemy);
    const int full = enemy->health;
    DragTo(scene, hero->transform(), enemy->transform().Position(), 2.0f, 3);
    for (int i = 0; i < 5 * 60 && enemy && !enemy->IsDie(); ++i) Step(scene, 1, kDt);
    ASSERT_TRUE(!enemy || enemy->IsDie() || enemy->health < full) << "untouched at " << enemy->health;
    EXPECT_TRUE(hero->IsEquipExosceleton());

    // The ride's time runs out: the hero steps out, the walker walks on.
    for (int i = 0; i < 40 * 60 && hero->IsEquipExosceleton(); ++i) Step(scene, 1, kDt);
    ASSERT_FALSE(hero->IsEquipExosceleton());
    EXPECT_EQ(exo->meshPlayer->Parent(), &hero->object());
    EXPECT_EQ(mech->object().Parent(), nullptr);
    EXPECT_FALSE(scene.Find("ExoskeletonSystem")->ActiveInHierarchy());
    EXPECT_TRUE(scene.Find("Hero/GunTrigger")->ActiveSelf());
    EXPECT_TRUE(hero->_animator->Enabled());

    // The gun is armed again: an enemy 3 m before the hero is shot.
    Step(scene, 60, kDt);  // the walker moves off
    const Vec3 front = hero->transform().Position() + hero->transform().TransformDirection(Vec3(0, 0, 3));
    Ref<BotController> next(scene.Instantiate(soldier, front, QuatFromEuler(Vec3(0, 180, 0)))->GetComponent<BotController>());
    ASSERT_TRUE(next);
    const int nextFull = next->health;
    for (int i = 0; i < 60 && next && next->health == nextFull; ++i) Step(scene, 1, kDt);
    EXPECT_TRUE(!next || next->health < nextFull);
    EXPECT_TRUE(scene.Find("Hero/Body/ArmR/Gun")->ActiveSelf());
}

}  // namespace
}  // namespace outpost::testing
