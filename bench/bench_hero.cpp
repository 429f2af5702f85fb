// Cost of one frame of the authored level while the hero runs with a full stack: 500 pieces
// on the back and 40 deposits standing (the level's forest and 30 more), headless.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "game/GameTypes.h"
#include "hero/PlayerController.h"
#include "platform/core/Scene.h"
#include "platform/app/World.h"
#include "platform/app/EngineTypes.h"

namespace outpost {
namespace {

constexpr int kCarried = 500;
constexpr int kDeposits = 40;

void HeroWith500PiecesAnd40Deposits(benchmark::State& state) {
    WorldOptions o;
    o.assetsDir = OUTPOST_ASSETS;
    World world(o);
    RegisterEngineTypes(world);
    RegisterGameTypes(world);
    world.prefs.SetInt("Resources", kCarried);  // the stack is rebuilt from the store at start
    Scene& scene = world.scene();
    scene.Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");

    // More deposits behind the forest, out of the hero's way.
    SceneObject* forest = scene.Find("Forest");
    const Template deposit{"templates/deposit.json", &world.templates.Get("templates/deposit.json")};
    for (int i = static_cast<int>(forest->Children().size()); i < kDeposits; ++i)
        scene.Instantiate(deposit, Vec3(-15 + (i % 8) * 4.5f, 0, 34 + (i / 8) * 4.5f), Quat(1, 0, 0, 0),
                          forest);
    auto* hero = scene.FindFirst<PlayerController>();
    for (int i = 0; i < 120; ++i) scene.Frame(1.0f / 60);  // settle: everything started, stack in place

    // The hero runs left and right in front of the base, away from the sites and the trees.
    int frame = 0;
    double metres = 0;
    for (auto _ : state) {
        const Vec3 before = hero->transform().Position();
        scene.input.keysDown = {(frame / 90) % 2 ? "A" : "D"};
        scene.Frame(1.0f / 60);
        metres += glm::length(hero->transform().Position() - before);
        ++frame;
    }
    state.counters["m/frame"] = metres / frame;
    state.counters["objects"] = static_cast<double>(scene.ObjectCount());
    int standing = 0;
    for (SceneObject* d : forest->Children()) standing += d->ActiveSelf() ? 1 : 0;
    state.counters["deposits"] = standing;
    state.counters["carried"] = hero->CurrentResource();
    state.counters["stack"] = static_cast<double>(hero->resourceControllers.size());
}
BENCHMARK(HeroWith500PiecesAnd40Deposits)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace outpost

BENCHMARK_MAIN();
