// The long kill soak: the kill test's probe killed with SIGKILL many times over (1 000 by
// default), on one store that lives through all of it, plus a fresh store every 25th kill
// killed somewhere in its very first start-up. Prints what survived.
//
//   build/release/soak_kill [kills] [seed]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>

#include "../tests/reliability/KillHarness.h"

using namespace outpost::killtest;

int main(int argc, char** argv) {
    const int kills = argc > 1 ? std::atoi(argv[1]) : 1000;
    const unsigned seed = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 1;
    char tmpl[] = "/tmp/outpost-soak-XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    const fs::path scene = dir / "probe.json";
    WriteProbeScene(scene);
    const fs::path store = dir / "prefs.sqlite";

    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> reports(0, 40), delay(0, 3000), startupDelay(0, 6000);
    int survived = 0, inStartUp = 0, firstStarts = 0, harnessErrors = 0;
    int32_t known = 0;
    int64_t framesReported = 0;
    std::map<std::string, int> faults;
    const auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < kills; ++k) {
        // Kills 24, 49 and so on up to 999: of 1 000 kills, 40 hit a fresh store and 960 the long
        // one.
        const bool first = k % 25 == 24;
        fs::path target = store;
        // Braces evaluate left to right, so the draws keep one order and a seed repeats the same
        // plans; where a kill lands in the probe still depends on the machine's timing.
        KillPlan plan{reports(rng), delay(rng)};
        if (first) {
            const fs::path fresh = dir / ("first" + std::to_string(k));
            fs::create_directories(fresh);
            target = fresh / "prefs.sqlite";
            plan = {0, startupDelay(rng)};
            ++firstStarts;
        } else if (plan.afterReports == 0) {
            plan.delayMicros = startupDelay(rng);  // somewhere in a start-up on a store with progress
        }
        const ProbeRun run = SpawnProbe(OUTPOST_KILL_PROBE, scene, target, dir / "stderr.txt", plan);
        // A probe that failed to run or was not killed is no verdict on the store, so known stays
        // as it was. It still counts as not survived, so the soak then exits with 1.
        if (!run.error.empty() || !run.killed) {
            ++harnessErrors;
            std::fprintf(stderr, "kill %d: %s %s\n", k, run.error.c_str(), run.stderrText.c_str());
            continue;
        }
        if (run.lastReported < 0) ++inStartUp;
        // The least frame the store must hold. With known 120, a run killed before any report (-1)
        // gives 120 and one that reported 131 gives 131; a fresh store has no past, so -1 gives 0.
        const int32_t floor = first ? std::max(0, run.lastReported) : std::max(known, run.lastReported);
        Judgement j = JudgeStore(target, floor);
        if (j.fault.empty() && !run.stderrText.empty()) j.fault = "start-up complained: " + run.stderrText;
        if (first && j.fault.empty()) {
            // the start-up after a kill in the first one takes the store as it is
            const ProbeRun next = SpawnProbe(OUTPOST_KILL_PROBE, scene, target, dir / "stderr.txt",
                                             {.kill = false, .frames = 2});
            if (next.exitCode != 0 || !next.stderrText.empty()) j.fault = "next start-up failed: " + next.stderrText;
        }
        if (j.fault.empty()) {
            ++survived;
            // The frame found in the store, not the last one reported, becomes the next floor.
            if (!first) {
                framesReported += j.frame - known;
                known = j.frame;
            }
        } else {
            // Grouped by the text before the first colon, so faults that differ only in detail
            // share one count.
            ++faults[j.fault.substr(0, j.fault.find(':'))];
            std::fprintf(stderr, "kill %d: %s\n", k, j.fault.c_str());
            // Set to what the store was found to hold, so one loss is not reported again at each
            // later kill.
            if (!first) known = j.frame;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("kills                      %d\n", kills);
    std::printf("survived with nothing lost %d\n", survived);
    std::printf("  killed before any commit %d (of them first start-ups: %d)\n", inStartUp, firstStarts);
    std::printf("frames committed (long store) %d, %.1f per run\n", known,
                static_cast<double>(framesReported) / std::max(1, kills - firstStarts));
    std::printf("harness errors             %d\n", harnessErrors);
    for (auto& [what, n] : faults) std::printf("fault: %-40s %d\n", what.c_str(), n);
    std::printf("time                       %.1f s\n", seconds);
    // With an error_code remove_all reports failure without throwing, so a failed clean-up leaves
    // the result as it is.
    std::error_code ec;
    fs::remove_all(dir, ec);
    return survived == kills ? 0 : 1;
}
