// Costs of scripts of timed input: checking a long script at load, the memory it holds while it
// plays, and handing its events to a scene.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "game/GameTypes.h"
#include "platform/app/EngineTypes.h"
#include "platform/app/ScriptPlayer.h"
#include "platform/app/World.h"
#include "platform/core/Scene.h"

namespace outpost {
namespace {

namespace fs = std::filesystem;

// A recorded session: a touch, then a drag every frame at 60 frames a second.
fs::path WriteScript(int64_t lines) {
    const fs::path file =
        fs::temp_directory_path() / ("outpost-bench-script-" + std::to_string(lines) + ".jsonl");
    if (fs::exists(file)) return file;
    std::ofstream out(file, std::ios::binary);
    out << "{\"t\":0,\"pointer\":\"down\",\"x\":540,\"y\":1500}\n";
    for (int64_t i = 1; i < lines; ++i)
        out << "{\"t\":" << i / 60.0 << ",\"pointer\":\"drag\",\"x\":" << 540 + i % 300 << ",\"y\":1500}\n";
    return file;
}

size_t HeapInUse() {
    return mallinfo2().uordblks;
}

// Time to check every line; the counters say what the loaded script holds on the heap.
void LoadLongScript(benchmark::State& state) {
    const fs::path file = WriteScript(state.range(0));
    const double fileBytes = static_cast<double>(fs::file_size(file));
    double held = 0;
    for (auto _ : state) {
        const size_t before = HeapInUse();
        ScriptPlayer script = ScriptPlayer::FromFile(file);
        held = static_cast<double>(HeapInUse() - before);
        benchmark::DoNotOptimize(script.Size());
    }
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["held_MB"] = held / 1e6;
    state.counters["held_per_event_B"] = held / static_cast<double>(state.range(0));
    state.SetBytesProcessed(static_cast<int64_t>(fileBytes) * state.iterations());
}
BENCHMARK(LoadLongScript)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

// Every event read again from the file and handed to a scene, as a run plays it.
void FeedLongScript(benchmark::State& state) {
    const fs::path file = WriteScript(state.range(0));
    WorldOptions o;
    o.assetsDir = OUTPOST_ASSETS;
    World world(o);
    RegisterEngineTypes(world);
    RegisterGameTypes(world);
    world.scene().LoadFromString(R"({ "objects": [] })", "empty.json");
    for (auto _ : state) {
        state.PauseTiming();
        ScriptPlayer script = ScriptPlayer::FromFile(file);
        state.ResumeTiming();
        for (double t = 0; !script.Done(); t += 1.0) {
            script.Feed(world, world.scene(), t);
            world.scene().input.BeginFrame();
        }
    }
    state.SetItemsProcessed(state.range(0) * state.iterations());
}
BENCHMARK(FeedLongScript)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace outpost

BENCHMARK_MAIN();
