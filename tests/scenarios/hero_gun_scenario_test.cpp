#include <gtest/gtest.h>

#include <cmath>

#include "TestWorld.h"
#include "hero/MovementPlayer.h"
#include "hero/PlayerController.h"
#include "hero/ShotController.h"
#include "units/BotController.h"

namespace outpost::testing {
namespace {

constexpr float kDt = 1.0f / 60;

// The authored level with an enemy soldier that has come over the fence and stands a little to
// the right of the hero's way, 3 m ahead: the standing hero opens fire, turns to it and shoots
// until it falls, with the damage the armoury sold (10 a round here).
TEST(HeroGunScenario, TheStandingHeroTurnsToAnEnemyAndShootsItDown) {
    TempDir dir;
    MakeWorld(dir / "prefs.sqlite")->prefs.SetInt("DamageBulletPlayer", 10);
    auto world = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
    Scene& scene = world->scene();
    scene.Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
    ASSERT_TRUE(PassFirstStart(scene));

    PlayerController* hero = scene.FindFirst<PlayerController>();
    ShotController* gun = scene.FindFirst<ShotController>();
    ASSERT_TRUE(hero && gun);
    const Vec3 heroAt = hero->transform().Position();
    const Template soldier{"templates/units/enemy_soldier.json",
                           &world->templates.Get("templates/units/enemy_soldier.json")};
    Ref<BotController> enemy(
        scene.Instantiate(soldier, heroAt + Vec3(1.6f, 0, 3), QuatFromEuler(Vec3(0, 180, 0)))
            ->GetComponent<BotController>());
    ASSERT_TRUE(enemy);
    const int full = enemy->health;
    EXPECT_FALSE(scene.Find("Hero/Body/ArmR/Gun")->ActiveSelf());  // gathering mode until the first shot

    Step(scene, 30, kDt);  // half a second
    EXPECT_TRUE(scene.Find("Hero/Body/ArmR/Gun")->ActiveSelf());
    EXPECT_TRUE(scene.Find("Hero/AimLine")->ActiveSelf());
    EXPECT_TRUE(gun->IsHaveEnemy());
    EXPECT_LT(enemy->health, full);
    EXPECT_EQ((full - enemy->health) % 10, 0);
    Step(scene, 60, kDt);
    const float wanted = glm::degrees(std::atan2(1.6f, 3.0f));
    EXPECT_NEAR(hero->transform().EulerAngles().y, wanted, 1.0f);
    EXPECT_TRUE(scene.Find("Hero/GunTrigger/TargetMarker")->ActiveSelf());
    EXPECT_LT(glm::distance(scene.Find("Hero/GunTrigger/TargetMarker")->transform.Position(),
                            enemy->transform().Position()),
              1e-3f);

    for (int i = 0; i < 600 && enemy && !enemy->IsDie(); ++i) Step(scene, 1, kDt);
    ASSERT_TRUE(!enemy || enemy->IsDie()) << "the soldier still stands with " << enemy->health;
}

}  // namespace
}  // namespace outpost::testing
