// Cost of a frame of the base's economy, headless, in a small scene of the hero and the mine
// with the game's own piece templates (so nothing else of the level is in the figure):
//   MineFillingSixtySlots    the mine producing into its 60 slots (a whole layer) at 600 a
//                            minute, pieces flying and settling, the stack handed over when
//                            full and filled again;
//   HeroCollectingSixty      the frame in which the hero takes a full stack of 60 at once:
//                            60 pieces leave the pallet and 60 join the hero's back.
#include <benchmark/benchmark.h>

#include <string>

#include "buildings/MineController.h"
#include "game/GameTypes.h"
#include "hero/PlayerController.h"
#include "platform/app/EngineTypes.h"
#include "platform/app/World.h"
#include "platform/core/Scene.h"

namespace outpost {
namespace {

constexpr float kFrame = 1.0f / 60;
constexpr int kSlots = 60;

const char* const kEconomyScene = R"({ "layers": ["Default", "Player", "Building", "Resource", "UI"], "objects": [
  { "name": "Hero", "layer": "Player", "components": [
      { "type": "RigidBody", "useGravity": false, "freezeRotationX": true, "freezeRotationZ": true },
      { "type": "CapsuleCollider", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0] },
      { "type": "MovementPlayer", "maximumSpeed": 5, "speedRotation": 4 },
      { "type": "PlayerController", "health": 100, "inventory": { "ref": "Hero/Stack" },
        "resourcePrefab": ["templates/piece_wood.json", "templates/piece_plank.json"],
        "textPlace": { "ref": "Hero/TextPlace" }, "resourcePrefabText": "templates/floating_text.json" } ],
    "children": [ { "name": "Stack", "position": [-0.24, 0.75, -0.32] }, { "name": "TextPlace", "position": [0, 2.5, 0] } ] },
  { "name": "Mine", "position": [0, 0, 10], "components": [
      { "type": "MineController", "_playerController": { "ref": "Hero" }, "health": 120,
        "countResourceMining": 5, "currentPerMinuteResource": 600, "currentCapacityMine": 60,
        "resourcePrefab": ["templates/piece_mine_wood.json", "templates/piece_mine_plank.json"],
        "inventoryMine": { "ref": "Mine/Stack" }, "spawnResourcePlace": { "ref": "Mine/ShaftMouth" },
        "positionMovementResource": [ { "ref": "Mine/Out" }, { "ref": "Mine/Over" } ] } ],
    "children": [ { "name": "Stack", "position": [-1.65, 0.185, -3.6] }, { "name": "ShaftMouth", "position": [0, 0.6, -0.6] },
                  { "name": "Out", "position": [0, 1.6, -1.6] }, { "name": "Over", "position": [0, 2.4, -3.2] } ] }
] })";

struct Economy {
    World world;
    PlayerController* hero = nullptr;
    MineController* mine = nullptr;

    static WorldOptions Options() {
        WorldOptions o;
        o.assetsDir = OUTPOST_ASSETS;
        return o;
    }
    Economy() : world(Options()) {
        RegisterEngineTypes(world);
        RegisterGameTypes(world);
        world.scene().LoadFromString(kEconomyScene, "economy.json");
        hero = world.scene().FindFirst<PlayerController>();
        mine = world.scene().FindFirst<MineController>();
    }
    Scene& scene() { return world.scene(); }
    bool Full() const { return mine->CurrentResource() == kSlots; }
    // The hero's back emptied again, so every round starts from the same scene.
    void EmptyHero() {
        hero->ChangeResource(0);
        scene().Frame(kFrame);
    }
    // Long frames (the engine's cap) fill the 60 slots in 24 s of game time quickly.
    void Fill() {
        while (!Full()) scene().Frame(0.1f);
        for (int i = 0; i < 20; ++i) scene().Frame(0.1f);  // the last pieces settle
    }
};

void MineFillingSixtySlots(benchmark::State& state) {
    Economy e;
    int frames = 0, rounds = 0;
    for (auto _ : state) {
        e.scene().Frame(kFrame);
        ++frames;
        if (e.Full()) {
            state.PauseTiming();
            e.mine->GiveResource(e.hero);
            e.EmptyHero();
            ++rounds;
            state.ResumeTiming();
        }
    }
    state.counters["frames/fill"] = rounds ? static_cast<double>(frames) / rounds : 0.0;
    state.counters["objects"] = static_cast<double>(e.scene().ObjectCount());
}
BENCHMARK(MineFillingSixtySlots)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void HeroCollectingSixty(benchmark::State& state) {
    Economy e;
    int collected = 0;
    for (auto _ : state) {
        state.PauseTiming();
        e.EmptyHero();
        e.Fill();
        state.ResumeTiming();
        e.mine->GiveResource(e.hero);
        e.scene().Frame(kFrame);
        collected += e.hero->CurrentResource();
    }
    state.counters["pieces/collection"] =
        state.iterations() ? static_cast<double>(collected) / static_cast<double>(state.iterations()) : 0.0;
}
BENCHMARK(HeroCollectingSixty)->Unit(benchmark::kMillisecond)->Iterations(100)->Repetitions(5);

}  // namespace
}  // namespace outpost

BENCHMARK_MAIN();
