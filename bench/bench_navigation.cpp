// Navigation figures: a 500-agent crowd on an open field, and the mesh of a base-sized map
// built from scratch and read back from its cache.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/Scene.h"
#include "platform/app/EngineTypes.h"
#include "platform/app/World.h"
#include "platform/navigation/NavAgent.h"
#include "platform/navigation/NavigationTypes.h"
#include "platform/navigation/NavigationWorld.h"
#include "platform/physics/PhysicsTypes.h"

namespace outpost {
namespace {

std::filesystem::path BenchCache() { return std::filesystem::temp_directory_path() / "outpost-bench-nav"; }

std::unique_ptr<World> MakeWorld() {
    WorldOptions o;
    o.userDataDir = BenchCache();
    auto w = std::make_unique<World>(o);
    RegisterPhysicsTypes(*w);
    RegisterNavigationTypes(*w, AddColliderGeometry);
    return w;
}

// A 200 x 200 m field; with `buildings`, two bases of blocks 4-10 m wide and a fence line
// between them, as on the game's map.
std::string FieldScene(bool buildings) {
    std::string s = R"({ "navigation": { "maxAgents": 600 }, "objects": [
      { "name": "Ground", "position": [0, -0.5, 0],
        "components": [ { "type": "BoxCollider", "size": [200, 1, 200], "navMesh": "Walkable" } ] })";
    if (buildings) {
        int n = 0;
        for (int side = -1; side <= 1; side += 2)
            for (int gx = 0; gx < 6; ++gx)
                for (int gz = 0; gz < 5; ++gz) {
                    const float x = float(side) * (25.0f + float(gx) * 12.0f);
                    const float z = -48.0f + float(gz) * 24.0f + float((gx * 7) % 5);
                    const float w = 4.0f + float((gx + gz) % 4) * 2.0f;
                    s += ",\n { \"name\": \"B" + std::to_string(n++) + "\", \"position\": [" + std::to_string(x) +
                         ", 2, " + std::to_string(z) +
                         "], \"components\": [ { \"type\": \"BoxCollider\", \"size\": [" + std::to_string(w) + ", 4, " +
                         std::to_string(w) + "], \"navMesh\": \"Obstacle\" } ] }";
                }
        for (int i = 0; i < 8; ++i)
            s += ",\n { \"name\": \"Fence" + std::to_string(i) + "\", \"position\": [0, 1, " +
                 std::to_string(-84 + i * 24) +
                 "], \"components\": [ { \"type\": \"BoxCollider\", \"size\": [1, 2, 14], \"navMesh\": \"Obstacle\" } ] }";
    }
    return s + "] }";
}

// 500 agents walking back and forth across the open field; each iteration is one frame of
// 1/60 s (crowd update and the agents' objects moved and turned).
void BM_Crowd500AgentsFrame(benchmark::State& state) {
    auto world = MakeWorld();
    Scene& scene = world->scene();
    scene.LoadFromString(FieldScene(false));
    Random& rng = world->random;
    std::vector<NavAgent*> agents;
    for (int i = 0; i < 500; ++i) {
        SceneObject* o = scene.CreateObject("Unit");
        o->transform.SetPosition(Vec3(rng.Range(-95.0f, 95.0f), 0, rng.Range(-95.0f, 95.0f)));
        auto* a = o->AddComponent<NavAgent>();
        a->speed = 4;
        scene.Activate(*o);
        agents.push_back(a);
    }
    auto retarget = [&](NavAgent* a) {
        a->SetDestination(Vec3(rng.Range(-95.0f, 95.0f), 0, rng.Range(-95.0f, 95.0f)));
    };
    for (NavAgent* a : agents) retarget(a);
    for (int i = 0; i < 60; ++i) scene.Frame(1.0f / 60);  // paths found, crowd under way
    int frame = 0;
    for (auto _ : state) {
        scene.Frame(1.0f / 60);
        if (++frame % 120 == 0) {
            state.PauseTiming();
            for (size_t i = size_t(frame / 120) % 10; i < agents.size(); i += 10) retarget(agents[i]);
            state.ResumeTiming();
        }
    }
    state.SetLabel("ms per frame = time/iteration");
}
BENCHMARK(BM_Crowd500AgentsFrame)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The whole load of the map's scene, once with an empty cache (Recast build) and once with the
// cache file in place.
void BM_NavMeshBuild(benchmark::State& state) {
    const bool cached = state.range(0) == 1;
    const std::string text = FieldScene(true);
    if (cached) {
        auto warm = MakeWorld();
        warm->scene().LoadFromString(text);
    }
    double buildMs = 0;
    int polys = 0;
    for (auto _ : state) {
        if (!cached) {
            state.PauseTiming();
            std::filesystem::remove_all(BenchCache());
            state.ResumeTiming();
        }
        auto world = MakeWorld();
        world->scene().LoadFromString(text);
        const auto& info = world->scene().navigation->LastBuild();
        if (info.fromCache != cached) state.SkipWithError("cache state not as expected");
        buildMs = info.milliseconds;
        polys = info.polygons;
    }
    state.counters["navmesh_ms"] = buildMs;
    state.counters["polygons"] = polys;
    state.SetLabel(cached ? "cached start-up" : "build from scratch");
}
BENCHMARK(BM_NavMeshBuild)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace outpost

BENCHMARK_MAIN();
