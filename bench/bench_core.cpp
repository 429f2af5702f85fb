// Costs of the engine core: loading a large scene, the per-frame hooks, waiting sequences,
// signals, scene-wide lookups by type while objects come and go.
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "game/GameTypes.h"
#include "platform/core/Scene.h"
#include "platform/app/EngineTypes.h"
#include "platform/app/World.h"
#include "platform/core/Signal.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"

namespace outpost {
namespace {

class Ticker : public Component {
public:
    int frames = 0;
    float speed = 1;
    void OnFrame() override { frames += static_cast<int>(speed); }
    static void Reflect(Reflection<Ticker>& r) { r.Field("speed", &Ticker::speed); }
};

class Waiter : public Component {
public:
    Sequence Wait() {
        for (;;) co_await WaitForSeconds(1000);
    }
};

std::unique_ptr<World> MakeWorld() {
    WorldOptions o;
    o.assetsDir = OUTPOST_ASSETS;
    auto w = std::make_unique<World>(o);
    RegisterEngineTypes(*w);
    RegisterGameTypes(*w);
    w->types.Register<Ticker>("Ticker");
    return w;
}

// 5 000 objects: 500 roots of 9 children, each with a component, a text or a layout.
std::string BigScene() {
    nlohmann::json objects = nlohmann::json::array();
    for (int i = 0; i < 500; ++i) {
        nlohmann::json root = {{"name", "Group" + std::to_string(i)},
                               {"position", {i % 25, 0, i / 25}},
                               {"components", {{{"type", "Ticker"}, {"speed", 1}}}}};
        for (int c = 0; c < 9; ++c)
            root["children"].push_back({{"name", "Item" + std::to_string(c)},
                                        {"position", {0, c, 0}},
                                        {"components",
                                         {{{"type", "RectTransform"}, {"sizeDelta", {10, 10}}},
                                          {{"type", "Text"}, {"text", "x"}}}}});
        objects.push_back(root);
    }
    return nlohmann::json{{"objects", objects}}.dump();
}

void LoadToFirstFrame(benchmark::State& state) {
    const std::string text = BigScene();
    for (auto _ : state) {
        state.PauseTiming();
        auto world = MakeWorld();
        state.ResumeTiming();
        world->scene().LoadFromString(text, "big.json");
        world->scene().Frame(1.0f / 60);
        benchmark::DoNotOptimize(world->scene().ObjectCount());
        state.PauseTiming();
        world.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(LoadToFirstFrame)->Unit(benchmark::kMillisecond);

void FrameWith10kHooks(benchmark::State& state) {
    auto world = MakeWorld();
    Scene& scene = world->scene();
    for (int i = 0; i < 1000; ++i) {
        SceneObject* o = scene.CreateObject("T" + std::to_string(i));
        for (int k = 0; k < 10; ++k) o->AddComponent<Ticker>();
        scene.Activate(*o);
    }
    scene.RunPendingStarts();
    for (auto _ : state) scene.Frame(1.0f / 60);
}
BENCHMARK(FrameWith10kHooks)->Unit(benchmark::kMicrosecond);

void FrameWith10kWaitingSequences(benchmark::State& state) {
    auto world = MakeWorld();
    Scene& scene = world->scene();
    for (int i = 0; i < 1000; ++i) {
        SceneObject* o = scene.CreateObject("W" + std::to_string(i));
        auto* w = o->AddComponent<Waiter>();
        scene.Activate(*o);
        for (int k = 0; k < 10; ++k) w->StartSequence(w->Wait());
    }
    for (auto _ : state) scene.Frame(1.0f / 60);
    state.counters["sequences"] = static_cast<double>(scene.sequences.ActiveCount());
}
BENCHMARK(FrameWith10kWaitingSequences)->Unit(benchmark::kMicrosecond);

// 1 000 listeners owned by components, half of whose owners have died (the first emission
// sweeps them): one emission to the 500 left.
void EmitTo1kOwnedListeners(benchmark::State& state) {
    auto world = MakeWorld();
    Scene& scene = world->scene();
    Signal<int> signal;
    int sum = 0;
    std::vector<SceneObject*> owners;
    for (int i = 0; i < 1000; ++i) {
        SceneObject* o = scene.CreateObject("L" + std::to_string(i));
        signal.Connect(Ref(o->AddComponent<Ticker>()), [&sum](int v) { sum += v; });
        owners.push_back(o);
    }
    for (int i = 0; i < 1000; i += 2) scene.DestroyImmediate(owners[i]);
    for (auto _ : state) signal.Emit(1);
    benchmark::DoNotOptimize(sum);
    state.counters["listeners"] = static_cast<double>(signal.Count());
}
BENCHMARK(EmitTo1kOwnedListeners)->Unit(benchmark::kMicrosecond);

// A scoped listener comes and goes beside 1 000 others, as a window opening and closing.
void ConnectAndDisconnectBeside1kListeners(benchmark::State& state) {
    Signal<int> signal;
    int sum = 0;
    for (int i = 0; i < 1000; ++i) signal.Connect([&sum](int v) { sum += v; });
    for (auto _ : state) {
        const ScopedConnection c = signal.Connect([&sum](int v) { sum -= v; });
        benchmark::DoNotOptimize(c.Connected());
    }
}
BENCHMARK(ConnectAndDisconnectBeside1kListeners)->Unit(benchmark::kNanosecond);

// 5 000 components (2 500 objects with a renderer and a ticker, in groups of ten) and a
// camera; each frame one projectile comes and the oldest goes, then the lookups the renderer,
// the UI and the main camera make every frame run. Arg 0: nothing comes or goes.
void LookupsWhileSpawning(benchmark::State& state) {
    const bool churn = state.range(0) != 0;
    auto world = MakeWorld();
    Scene& scene = world->scene();
    SceneObject* cam = scene.CreateObject("Camera");
    cam->AddComponent<Camera>();
    scene.Activate(*cam);
    for (int g = 0; g < 250; ++g) {
        SceneObject* group = scene.CreateObject("Group" + std::to_string(g));
        for (int i = 0; i < 10; ++i) {
            SceneObject* o = scene.CreateObject("Item" + std::to_string(i), group);
            o->AddComponent<MeshRenderer>();
            o->AddComponent<Ticker>();
        }
        scene.Activate(*group);
    }
    scene.RunPendingStarts();
    std::vector<SceneObject*> shots;
    for (int i = 0; i < 20; ++i) {
        SceneObject* o = scene.CreateObject("Shot");
        o->AddComponent<MeshRenderer>();
        scene.Activate(*o);
        shots.push_back(o);
    }
    // The lists exist before the loop, as they do after the first frame of a game.
    benchmark::DoNotOptimize(scene.FindFirst<Camera>());
    benchmark::DoNotOptimize(scene.FindAll<MeshRenderer>().size());
    size_t found = 0;
    for (auto _ : state) {
        if (churn) {
            SceneObject* o = scene.CreateObject("Shot", scene.Roots()[1 + shots.size() % 200]);
            o->AddComponent<MeshRenderer>();
            scene.Activate(*o);
            shots.push_back(o);
            scene.DestroyImmediate(shots.front());
            shots.erase(shots.begin());
        }
        benchmark::DoNotOptimize(scene.FindFirst<Camera>());
        found = scene.FindAll<MeshRenderer>().size();
        benchmark::DoNotOptimize(found);
    }
    state.counters["renderers"] = static_cast<double>(found);
}
BENCHMARK(LookupsWhileSpawning)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace outpost

BENCHMARK_MAIN();
