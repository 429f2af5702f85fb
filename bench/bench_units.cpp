// Costs of the units' own behaviour with physics and navigation: 500 units (250 a side)
// standing on their rally spots between waves (stay scans every 0.5 s, facing turns), and the
// same units marching on each other after a wave starts (free scans, chases, attack turns).
// Their shots carry no projectile here: what projectiles cost is measured with the battle.
#include <benchmark/benchmark.h>

#include <string>

#include <nlohmann/json.hpp>

#include "game/GameTypes.h"
#include "level/WaveController.h"
#include "platform/app/EngineTypes.h"
#include "platform/app/World.h"
#include "platform/core/Scene.h"
#include "units/BotController.h"
#include "units/PointsUnitsController.h"

namespace outpost {
namespace {

using nlohmann::json;

constexpr int kPerSide = 250;
constexpr float kDt = 1.0f / 60;

// Lays out one side's rally spots, 25 to a row and 4 apart, with rows 3 apart going away from the
// enemy. For the player (z -40, facing -1) spot 0 is at x -50, z -40 and spot 249 at x 46, z -67.
json Spots(const char* name, float z, float facing) {
    json group = {{"name", name}};
    json all = json::array();
    for (int i = 0; i < kPerSide; ++i) {
        const std::string spot = "S" + std::to_string(i);
        // The controller is given its spots as paths, such as "PlayerSpots/S17", so these entries
        // must match the names of the group and its children.
        all.push_back(std::string(name) + "/" + spot);
        group["children"].push_back({{"name", spot},
                                     {"layer", "RallyPoint"},
                                     {"position", {-50 + (i % 25) * 4, 0, z + facing * (i / 25) * 3}},
                                     {"components", {{{"type", "SphereCollider"}, {"radius", 1.5}, {"isTrigger", true}}}}});
    }
    group["components"] = {{{"type", "PointsUnitsController"}, {"allPoints", all}}};
    return group;
}

// The ground box is 1 thick and centred at y -0.5, which puts its top at y 0, where the spots lie.
// It spans x -80 to 80 and z -100 to 100, so the spots (z up to 67 either way) and both
// headquarters at 90 stand on it.
std::string Field() {
    json objects = json::array();
    objects.push_back({{"name", "Level"}, {"components", {{{"type", "WaveController"}}}}});
    objects.push_back({{"name", "Ground"},
                       {"layer", "Ground"},
                       {"position", {0, -0.5, 0}},
                       {"components", {{{"type", "BoxCollider"}, {"size", {160, 1, 200}}, {"navMesh", "Walkable"}}}}});
    objects.push_back({{"name", "PlayerHq"}, {"position", {0, 0, -90}}});
    objects.push_back({{"name", "EnemyHq"}, {"position", {0, 0, 90}}});
    objects.push_back({{"name", "PlayerMarch"}, {"position", {0, 0, -85}}});
    objects.push_back({{"name", "EnemyMarch"}, {"position", {0, 0, 85}}});
    objects.push_back(Spots("PlayerSpots", -40, -1));
    objects.push_back(Spots("EnemySpots", 40, 1));
    return json{{"layers",
                 {"Default", "Ground", "Player", "Enemy", "Building", "Resource", "UI", "Drop", "PlayerUnit",
                  "EnemyBuilding", "PlayerBuilding", "RallyPoint", "PlayerShot", "EnemyShot"}},
                {"layerCollisions", {{"RallyPoint", {"PlayerUnit", "Enemy"}}}},
                {"navigation", {{"maxAgents", 1024}}},
                {"objects", objects}}
        .dump();
}

// One template text serves either side, with its own name, layer and masks. The masks cross over:
// a player's unit looks for Enemy and an enemy's for PlayerUnit, so a unit's layer must stay
// listed in the other side's masks.
std::string Unit(bool player) {
    json bot = {{"type", "BotController"},
                {"_typeBot", player ? "Player" : "Enemy"},
                {"health", 100},
                {"radiusDetect", 15},
                {"layerMaskPoint", {"RallyPoint"}},
                {"layerMaskEnemy", player ? json{"Enemy", "EnemyBuilding"} : json{"PlayerUnit", "Player", "PlayerBuilding"}},
                {"layerMaskPlayer", player ? json{"Enemy"} : json{"PlayerUnit", "Player"}},
                {"_navMeshAgent", {{"ref", "."}}},
                {"minimumAngleToAttack", 5},
                {"speedRotation", 8},
                {"cooldownShot", 1},
                {"distanceToShot", 10},
                {"isUseAnimator", true},
                {"_animator", {{"ref", "Model"}}},
                {"healthBar", {{"ref", "HealthBar"}}},
                {"isUnits", true},
                {"model", "Model"},
                {"colliderObject", {{"ref", "."}, {"component", "CapsuleCollider"}}}};
    // The bot's refs "Model" and "HealthBar" name the two children below; renaming a child means
    // changing both places.
    return json{{"name", player ? "PlayerSoldier" : "EnemySoldier"},
                {"layer", player ? "PlayerUnit" : "Enemy"},
                {"components",
                 {{{"type", "RigidBody"}, {"isKinematic", true}},
                  {{"type", "CapsuleCollider"}, {"radius", 0.4}, {"height", 1.8}, {"center", {0, 0.9, 0}}},
                  {{"type", "NavAgent"}, {"speed", 4}, {"acceleration", 20}, {"radius", 0.4}},
                  bot}},
                {"children",
                 {{{"name", "Model"}, {"components", {{{"type", "Animator"}}}}},
                  {{"name", "HealthBar"}, {"components", {{{"type", "HealthBar"}}}}}}}}
        .dump();
}

// Owns the world and holds plain pointers into it, so scene and wc are valid just as long as the
// Battle is. The constructor does the whole set-up, which keeps it out of the timed loops.
struct Battle {
    std::unique_ptr<World> world;
    Scene* scene = nullptr;
    WaveController* wc = nullptr;

    Battle() {
        WorldOptions o;
        o.assetsDir = OUTPOST_ASSETS;
        world = std::make_unique<World>(o);
        RegisterEngineTypes(*world);
        RegisterGameTypes(*world);
        scene = &world->scene();
        scene->LoadFromString(Field());
        wc = scene->FindFirst<WaveController>();
        for (bool player : {true, false}) {
            const std::string path = player ? "bench/player_unit.json" : "bench/enemy_unit.json";
            const Template unit{path, &world->templates.Put(path, Unit(player))};
            auto* group = scene->Find(player ? "PlayerSpots" : "EnemySpots")->GetComponent<PointsUnitsController>();
            for (int i = 0; i < kPerSide; ++i) {
                SceneObject* spot = group->GetPoint();
                // Trained at their spots, so the run starts with every unit about to stand.
                SceneObject* copy = scene->Instantiate(unit, spot->transform.Position(), Quat(1, 0, 0, 0), &group->object());
                auto* bot = copy->GetComponent<BotController>();
                // Both sides get the headquarters in the same order, but the march target is the
                // opposite end: z 85 for the player's units, z -85 for the enemy's.
                bot->SetParametrs(nullptr, scene->Find("PlayerHq"), scene->Find("EnemyHq"),
                                  scene->Find(player ? "EnemyMarch" : "PlayerMarch"), wc);
                bot->SetIndividualParametrs(TypeBarracks::Soldier, false, false, false, nullptr);
                bot->pointBase = spot;
                bot->MoveToPointBase();
                group->AddUnit(bot);
            }
        }
        // 3 s of game time at 60 frames a second, run before any timing starts.
        Frames(180);
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) scene->Frame(kDt);
    }
};

void BM_UnitsStandingOnTheirSpots(benchmark::State& state) {
    Battle battle;
    size_t standing = 0;
    // Counted before the timed frames, so the counter shows how many units stood at the start, not
    // at the end. Null entries are skipped.
    for (const auto& u : battle.wc->activeUnits) standing += u && u->isStayOnPoint;
    for (auto _ : state) battle.scene->Frame(kDt);
    state.counters["standing"] = double(standing);
}
BENCHMARK(BM_UnitsStandingOnTheirSpots)->Unit(benchmark::kMillisecond)->Iterations(600);

void BM_UnitsMarchingOnEachOther(benchmark::State& state) {
    Battle battle;
    // Called before the timed loop, so the call itself is not measured, only the frames that
    // follow it.
    battle.wc->StartWave();
    for (auto _ : state) battle.scene->Frame(kDt);
    // Counted after the 1200 frames (20 s), so it tells how many units are engaging at the end,
    // while the time also covers their approach.
    size_t engaging = 0;
    for (const auto& u : battle.wc->activeUnits) engaging += u && std::string(u->StateName()) == "engaging";
    state.counters["engaging"] = double(engaging);
}
BENCHMARK(BM_UnitsMarchingOnEachOther)->Unit(benchmark::kMillisecond)->Iterations(1200);

}  // namespace
}  // namespace outpost

BENCHMARK_MAIN();
