// Saved progress under SIGKILL: the real headless shell, killed at random moments while it
// rewrites a few hundred keys a frame, must leave a store that opens without being moved
// aside, keeps its schema, holds every frame it reported committed and no torn frame.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "KillHarness.h"
#include "TestWorld.h"

namespace outpost::killtest {
namespace {

using outpost::testing::TempDir;

class KillTest : public ::testing::Test {
protected:
    void SetUp() override { WriteProbeScene(scene); }
    ProbeRun Start(const fs::path& store, const KillPlan& plan) {
        return SpawnProbe(OUTPOST_KILL_PROBE, scene, store, dir / "stderr.txt", plan);
    }
    TempDir dir;
    fs::path scene = dir / "probe.json";
};

TEST_F(KillTest, StoreKeepsEveryCommittedFrameThroughRandomKills) {
    const fs::path store = dir / "prefs.sqlite";
    std::mt19937 rng(20240607);
    std::uniform_int_distribution<int> reports(1, 30), delay(0, 3000);
    int32_t known = 0;  // newest frame known to be in the store
    for (int kill = 0; kill < 24; ++kill) {
        const ProbeRun run = Start(store, {reports(rng), delay(rng)});
        ASSERT_TRUE(run.error.empty()) << run.error;
        ASSERT_TRUE(run.killed) << "the probe ended by itself (code " << run.exitCode << "): " << run.stderrText;
        // the start-up after the last kill found nothing to complain about
        EXPECT_EQ(run.stderrText, "") << "kill " << kill;
        const Judgement j = JudgeStore(store, std::max(known, run.lastReported));
        ASSERT_EQ(j.fault, "") << "after kill " << kill << " (last reported frame " << run.lastReported << ")";
        known = j.frame;
    }
    EXPECT_GT(known, 24) << "the runs made no progress worth the name";
}

TEST_F(KillTest, KillDuringFirstStartUpLeavesAStoreTheNextStartAccepts) {
    // How long a first start-up takes on this machine, so the kills spread over all of it.
    const auto t0 = std::chrono::steady_clock::now();
    const ProbeRun whole = Start(dir / "timing.sqlite", {.kill = false, .frames = 1});
    const auto startup =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_EQ(whole.exitCode, 0) << whole.stderrText;

    constexpr int kKills = 8;
    for (int i = 0; i < kKills; ++i) {
        const fs::path folder = dir / ("first" + std::to_string(i));
        fs::create_directories(folder);
        const fs::path store = folder / "prefs.sqlite";
        const ProbeRun killed = Start(store, {0, static_cast<int>(startup * i / (kKills - 1))});
        ASSERT_TRUE(killed.error.empty()) << killed.error;
        const Judgement after = JudgeStore(store, std::max(0, killed.lastReported));
        ASSERT_EQ(after.fault, "") << "kill " << i << " at " << startup * i / (kKills - 1) << " us";

        const ProbeRun next = Start(store, {.kill = false, .frames = 3});
        EXPECT_EQ(next.exitCode, 0) << next.stderrText;
        EXPECT_EQ(next.stderrText, "") << "kill " << i;
        const Judgement resumed = JudgeStore(store, after.frame + 3);
        EXPECT_EQ(resumed.fault, "") << "kill " << i;
        EXPECT_EQ(resumed.frame, after.frame + 3);
    }
}

}  // namespace
}  // namespace outpost::killtest
