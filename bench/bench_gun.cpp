// Cost of a frame of the hero's gun, headless: the hero stands among N enemy soldiers, all
// inside its detection sphere and some inside its trigger volume, and fires the game's own round
// at them. The soldiers are bodies with a unit on them and nothing else (no navigation, no
// behaviour), so the figure is the gun's: the sphere query, the nearest-target search, the turn,
// the trigger contacts and the rounds in flight.
//   GunEngaged/N    a frame of the engaged gun with N soldiers around the hero
//   GunIdle/N       the same field with the gun's object hidden: the frame without the gun
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "game/GameTypes.h"
#include "hero/PlayerController.h"
#include "hero/ShotController.h"
#include "platform/app/EngineTypes.h"
#include "platform/app/World.h"
#include "platform/core/Scene.h"

namespace outpost {
namespace {

constexpr float kFrame = 1.0f / 60;

const char* const kGunScene = R"({
  "layers": ["Default", "Player", "Enemy", "PlayerShot", "UI"],
  "layerCollisions": { "PlayerShot": ["Enemy"] },
  "objects": [
    { "name": "Hero", "layer": "Player", "components": [
        { "type": "RigidBody", "useGravity": false, "freezePositionY": true,
          "freezeRotationX": true, "freezeRotationY": true, "freezeRotationZ": true },
        { "type": "CapsuleCollider", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0] },
        { "type": "Animator", "parameters": { "StateUp": 0, "StateDown": 0 } },
        { "type": "MovementPlayer", "maximumSpeed": 5, "speedRotation": 4, "_shotController": { "ref": "Hero/Gun" } },
        { "type": "PlayerController", "health": 100, "_animator": { "ref": "Hero" }, "_shotController": { "ref": "Hero/Gun" },
          "weapon": { "ref": "Hero/Rifle" }, "triggerShot": { "ref": "Hero/Gun" } } ],
      "children": [
        { "name": "Rifle", "children": [ { "name": "Muzzle", "position": [0.3, 1, 0.8] } ] },
        { "name": "Gun", "layer": "PlayerShot", "components": [
            { "type": "BoxCollider", "isTrigger": true, "size": [3, 3, 11.5], "center": [0, 1.5, 6.25] },
            { "type": "ShotController", "spread": [1, 3, 0], "speedRotation": 8, "radiusDetect": 12, "cooldownShot": 0.3,
              "hitCollidersPosition": { "ref": "Hero" }, "layerMaskEnemy": ["Enemy"],
              "placeSpawnProjectile": { "ref": "Hero/Rifle/Muzzle" }, "projectilePrefab": "templates/shots/player_bullet.json",
              "regionTarget": { "ref": "Hero/Gun/Target" }, "_movementPlayer": { "ref": "Hero" },
              "_playerController": { "ref": "Hero" }, "_animator": { "ref": "Hero" } } ],
          "children": [ { "name": "Target", "active": false } ] } ] }
  ] })";

struct Field {
    World world;
    static WorldOptions Options() {
        WorldOptions o;
        o.assetsDir = OUTPOST_ASSETS;
        return o;
    }
    explicit Field(int soldiers, bool gun) : world(Options()) {
        RegisterEngineTypes(world);
        RegisterGameTypes(world);
        world.templates.Put("bench/soldier.json", R"({ "name": "Soldier", "layer": "Enemy", "components": [
            { "type": "RigidBody", "isKinematic": true },
            { "type": "CapsuleCollider", "radius": 0.4, "height": 2.3, "center": [0, 1.15, 0] },
            { "type": "BotController", "health": 1000000000 } ] })");
        scene().LoadFromString(kGunScene, "gun_bench.json");
        const Template soldier{"bench/soldier.json", &world.templates.Get("bench/soldier.json")};
        // Rings around the hero from 2 m to 11 m: all in the sphere, the ones ahead in the box.
        for (int i = 0; i < soldiers; ++i) {
            const float ring = 2.0f + 9.0f * static_cast<float>(i % 10) / 10.0f;
            const float angle = 2.39996f * static_cast<float>(i);  // golden angle: no two alike
            scene().Instantiate(soldier, Vec3(ring * std::sin(angle), 0, ring * std::cos(angle)),
                                Quat(1, 0, 0, 0));
        }
        if (!gun) scene().Find("Hero/Gun")->SetActive(false);
        for (int i = 0; i < 120; ++i) scene().Frame(kFrame);  // engaged and turned, rounds in flight
    }
    Scene& scene() { return world.scene(); }
};

void Run(benchmark::State& state, bool gun) {
    Field f(static_cast<int>(state.range(0)), gun);
    for (auto _ : state) f.scene().Frame(kFrame);
    const ShotController* shot = f.scene().FindFirst<ShotController>();
    state.counters["engaged"] = shot && shot->IsHaveEnemy() ? 1 : 0;
    state.counters["objects"] = static_cast<double>(f.scene().ObjectCount());
}

void GunEngaged(benchmark::State& state) {
    Run(state, true);
}
void GunIdle(benchmark::State& state) {
    Run(state, false);
}
BENCHMARK(GunEngaged)->Arg(1)->Arg(20)->Arg(100)->Unit(benchmark::kMicrosecond)->MinTime(1.0);
BENCHMARK(GunIdle)->Arg(1)->Arg(20)->Arg(100)->Unit(benchmark::kMicrosecond)->MinTime(1.0);

}  // namespace
}  // namespace outpost

BENCHMARK_MAIN();
