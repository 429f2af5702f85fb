// What a frame's commit of the preference store costs: 150 changed keys (a busy frame of the
// game) into a free store, and the same while another connection holds a write transaction,
// when the commit must give up at once and keep its keys for the next frame.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/services/Prefs.h"

namespace outpost {
namespace {

namespace fs = std::filesystem;

struct Store {
    fs::path dir;
    Store() {
        char tmpl[] = "/tmp/outpost-bench-prefs-XXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    ~Store() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

void Change(Prefs& prefs, int frame) {
    for (int k = 0; k < 150; ++k) prefs.SetInt("Key" + std::to_string(k), frame * 1000 + k);
}

void BM_CommitFrame(benchmark::State& state) {
    Store store;
    Prefs prefs;
    prefs.Open(store.dir / "prefs.sqlite");
    int frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Change(prefs, ++frame);
        state.ResumeTiming();
        if (!prefs.Commit()) state.SkipWithError("commit failed");
    }
}
BENCHMARK(BM_CommitFrame)->Unit(benchmark::kMicrosecond);

void BM_CommitFrameWhileAnotherHoldsTheStore(benchmark::State& state) {
    Store store;
    const fs::path file = store.dir / "prefs.sqlite";
    Prefs prefs;
    prefs.Open(file);
    sqlite3* other = nullptr;
    sqlite3_open(file.c_str(), &other);
    sqlite3_exec(other, "BEGIN IMMEDIATE; INSERT OR REPLACE INTO prefs VALUES('Other', 'int', 1)", nullptr,
                 nullptr, nullptr);
    int frame = 0;
    for (auto _ : state) {
        state.PauseTiming();
        Change(prefs, ++frame);
        state.ResumeTiming();
        if (prefs.Commit()) state.SkipWithError("the commit got through a held lock");
    }
    state.counters["dirty"] = static_cast<double>(prefs.DirtyCount());
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}
BENCHMARK(BM_CommitFrameWhileAnotherHoldsTheStore)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace outpost

BENCHMARK_MAIN();
