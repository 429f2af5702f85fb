#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "TestWorld.h"
#include "level/WaveController.h"
#include "platform/navigation/NavigationWorld.h"
#include "platform/scene/TemplateCache.h"
#include "units/BotController.h"

namespace outpost::testing {
namespace {

constexpr float kDt = 1.0f / 64;

// Open ground with both headquarters and their march points, and the battle's layers and
// collisions as the level has them.
constexpr const char* kField = R"({
  "layers": ["Default", "Ground", "Player", "Enemy", "Building", "Resource", "UI", "Drop",
             "PlayerUnit", "EnemyBuilding", "PlayerBuilding", "RallyPoint", "PlayerShot", "EnemyShot"],
  "layerCollisions": {
    "PlayerShot": ["Enemy", "EnemyBuilding", "Default", "Ground"],
    "EnemyShot": ["PlayerUnit", "Player", "PlayerBuilding", "Default", "Ground"],
    "RallyPoint": ["PlayerUnit", "Enemy"] },
  "objects": [
    { "name": "Level", "components": [ { "type": "WaveController", "fence": "Fence" } ] },
    { "name": "Fence" },
    { "name": "Ground", "layer": "Ground", "position": [0, -0.5, 0],
      "components": [ { "type": "BoxCollider", "size": [120, 1, 120], "navMesh": "Walkable" } ] },
    { "name": "PlayerHq", "position": [0, 0, -40] },
    { "name": "EnemyHq", "position": [0, 0, 50] },
    { "name": "PlayerMarch", "position": [0, 0, -35] },
    { "name": "EnemyMarch", "position": [0, 0, 45] }
  ] })";

struct Duel {
    const char* attacker;  // unit templates under templates/units/
    TypeBarracks attackerKind;
    const char* target;
    TypeBarracks targetKind;
    float distance;  // along the ground, the target ahead of the attacker
};

void PrintTo(const Duel& duel, std::ostream* os) { *os << duel.attacker << " against " << duel.target; }

class UnitDuel : public ::testing::TestWithParam<Duel> {};

// Each kind, as authored, finds a foe ahead, closes in or aims, and its rounds or blade reach the
// foe's body: the layers, masks, muzzle, round, range and the foe's collider agree.
TEST_P(UnitDuel, TheAttackerWoundsItsFoe) {
    const Duel& duel = GetParam();
    auto world = MakeWorld();
    Scene& scene = world->scene();
    scene.LoadFromString(kField);
    ASSERT_TRUE(scene.navigation->HasMesh()) << scene.navigation->LastBuild().error;
    auto* wc = scene.FindFirst<WaveController>();
    Step(scene, 1, kDt);

    auto spawn = [&](const std::string& name, const Vec3& at, float yaw) {
        const std::string file = "templates/units/" + name + ".json";
        SceneObject* copy = scene.Instantiate(Template{file, &world->templates.Get(file)}, at,
                                              QuatFromEuler({0, yaw, 0}), nullptr);
        auto* unit = copy->GetComponent<BotController>();
        const bool player = unit->_typeBot == TypeBot::Player;
        unit->SetParametrs(nullptr, scene.Find("PlayerHq"), scene.Find("EnemyHq"),
                           scene.Find(player ? "EnemyMarch" : "PlayerMarch"), wc);
        return unit;
    };
    // The attacker comes back as a revived unit: it marches at once and fights what it meets.
    // The foe only stands there, at its kind's height.
    const bool playerAttacks = std::string(duel.attacker).rfind("player_", 0) == 0;
    const float ahead = playerAttacks ? 1.0f : -1.0f;
    BotController* attacker = spawn(duel.attacker, {0, 0, 0}, playerAttacks ? 0.0f : 180.0f);
    BotController* foe = spawn(duel.target, {0, 0, ahead * duel.distance}, playerAttacks ? 180.0f : 0.0f);
    foe->SetIndividualParametrs(duel.targetKind, false, false, false, nullptr);
    Step(scene, 1, kDt);
    attacker->SetIndividualParametrs(duel.attackerKind, false, false, true, nullptr);

    const int full = foe->health;
    for (int frame = 0; frame < 64 * 10 && foe->health == full; ++frame) Step(scene, 1, kDt);
    EXPECT_LT(foe->health, full) << duel.attacker << " never wounded " << duel.target;
    EXPECT_FALSE(attacker->IsDie());
}

// An aircraft over a unit whose range does not reach its height is no foe of that unit: the
// unit marches on instead of standing under it for ever (the wave would wait for it).
TEST(UnitOutOfReach, AGroundUnitMarchesOnUnderAnAircraftItCannotReach) {
    for (const char* kind : {"player_soldier", "player_melee_soldier"}) {
        SCOPED_TRACE(kind);
        auto world = MakeWorld();
        Scene& scene = world->scene();
        scene.LoadFromString(kField);
        auto* wc = scene.FindFirst<WaveController>();
        Step(scene, 1, kDt);
        auto spawn = [&](const std::string& name, const Vec3& at, bool player) {
            const std::string file = "templates/units/" + name + ".json";
            SceneObject* copy = scene.Instantiate(Template{file, &world->templates.Get(file)}, at, Quat(1, 0, 0, 0), nullptr);
            auto* unit = copy->GetComponent<BotController>();
            unit->SetParametrs(nullptr, scene.Find("PlayerHq"), scene.Find("EnemyHq"),
                               scene.Find(player ? "EnemyMarch" : "PlayerMarch"), wc);
            return unit;
        };
        BotController* unit = spawn(kind, {0, 0, 0}, true);
        BotController* plane = spawn("enemy_airplane", {0, 0, 3}, false);
        plane->SetIndividualParametrs(TypeBarracks::Airplane, false, false, false, nullptr);
        Step(scene, 1, kDt);
        unit->SetIndividualParametrs(std::string(kind) == "player_soldier" ? TypeBarracks::Soldier : TypeBarracks::MeleeSoldier,
                                     false, false, true, nullptr);
        Step(scene, 64 * 15, kDt);
        EXPECT_GT(unit->object().transform.Position().z, 15) << "it stayed under the aircraft";
        EXPECT_EQ(plane->health, plane->maxHealth);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, UnitDuel,
    ::testing::Values(Duel{"player_melee_soldier", TypeBarracks::MeleeSoldier, "enemy_soldier", TypeBarracks::Soldier, 5},
                      Duel{"player_soldier", TypeBarracks::Soldier, "enemy_soldier", TypeBarracks::Soldier, 7},
                      Duel{"player_sniper", TypeBarracks::Sniper, "enemy_soldier", TypeBarracks::Soldier, 12},
                      Duel{"player_rocket_scientist", TypeBarracks::RocketScientist, "enemy_soldier", TypeBarracks::Soldier, 9},
                      Duel{"player_tank", TypeBarracks::Tank, "enemy_soldier", TypeBarracks::Soldier, 9},
                      Duel{"player_hummer", TypeBarracks::Hummer, "enemy_soldier", TypeBarracks::Soldier, 7},
                      Duel{"player_movement_turret", TypeBarracks::MovementTurret, "enemy_soldier", TypeBarracks::Soldier, 9},
                      Duel{"player_airplane", TypeBarracks::Airplane, "enemy_soldier", TypeBarracks::Soldier, 6},
                      Duel{"player_helicopter", TypeBarracks::Helicopter, "enemy_soldier", TypeBarracks::Soldier, 6},
                      // Targets of every height: the hummer rides high above its body, fliers are up there.
                      Duel{"player_soldier", TypeBarracks::Soldier, "enemy_hummer", TypeBarracks::Hummer, 6},
                      Duel{"player_sniper", TypeBarracks::Sniper, "enemy_helicopter", TypeBarracks::Helicopter, 3},
                      Duel{"enemy_soldier", TypeBarracks::Soldier, "player_tank", TypeBarracks::Tank, 7},
                      // The enemy's aircraft strafe the player's ground units from up there too.
                      Duel{"enemy_airplane", TypeBarracks::Airplane, "player_soldier", TypeBarracks::Soldier, 6},
                      Duel{"enemy_helicopter", TypeBarracks::Helicopter, "player_soldier", TypeBarracks::Soldier, 6},
                      Duel{"enemy_airplane", TypeBarracks::Airplane, "player_sniper", TypeBarracks::Sniper, 1},
                      Duel{"enemy_helicopter", TypeBarracks::Helicopter, "player_melee_soldier", TypeBarracks::MeleeSoldier, 0.5},
                      Duel{"enemy_airplane", TypeBarracks::Airplane, "player_rocket_scientist", TypeBarracks::RocketScientist, 2},
                      Duel{"enemy_melee_soldier", TypeBarracks::MeleeSoldier, "player_movement_turret",
                           TypeBarracks::MovementTurret, 5}),
    [](const ::testing::TestParamInfo<Duel>& info) {
        return std::string(info.param.attacker) + "_" + info.param.target;
    });

}  // namespace
}  // namespace outpost::testing
