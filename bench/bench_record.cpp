// What recording a run costs: the real level from a fresh install, played by the autopilot
// through the player's input path for SECONDS of simulated time (default 240: the first base,
// the first wave and its battle), headless, with the recorder of a drawing run (in memory).
// Each frame the recorder's own work is timed apart from the frame: what it takes before the
// frame (the input handed over) and after it (the frame time and, once a second, the state's
// fingerprint). Prints the median and the worst of both, the fingerprint's cost at the
// largest scene of the run, and how fast the recording grows per minute of play.
//
//     bench_record [SECONDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "TestWorld.h"
#include "autopilot/Autopilot.h"
#include "platform/app/BuildInfo.h"
#include "platform/app/Fingerprint.h"
#include "platform/app/Recording.h"

namespace outpost {
namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[static_cast<size_t>(p * static_cast<double>(v.size() - 1))];
}

int Run(double seconds) {
    constexpr float kDt = 1.0f / 60;
    auto world = testing::MakeWorld({}, 1);
    RecordingHeader header;
    header.build = BuildIdentity();
    header.headless = true;
    Recorder recorder;
    if (!recorder.Open(*world, header)) return 1;
    world->scene().Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
    recorder.Start(*world);
    AutopilotOptions options;
    options.levels = 1;
    Autopilot pilot(options);

    std::vector<double> frameMs, recordMs, checkpointMs;
    size_t largest = 0;
    double elapsed = 0;
    const auto frames = static_cast<uint64_t>(seconds / kDt);
    for (uint64_t i = 0; i < frames && !pilot.Finished(); ++i) {
        pilot.BeforeFrame(*world, elapsed);
        const auto a = Clock::now();
        recorder.BeforeFrame(*world, elapsed);
        const auto b = Clock::now();
        world->scene().Frame(kDt);
        elapsed += kDt;
        const auto c = Clock::now();
        const uint64_t before = recorder.Bytes();
        recorder.AfterFrame(*world, kDt, elapsed);
        const auto d = Clock::now();
        frameMs.push_back(Ms(c - b));
        recordMs.push_back(Ms(b - a) + Ms(d - c));
        // a second's frame: the fingerprint was taken and written
        if (std::fmod(elapsed + 1e-9, 1.0) < kDt && recorder.Bytes() != before) checkpointMs.push_back(Ms(d - c));
        largest = std::max(largest, world->scene().Roots().size());
    }
    // The objects dearest to fingerprint: a frame whose share holds one pays for it.
    std::vector<std::pair<double, std::string>> dearest;
    std::function<void(const SceneObject&)> each = [&](const SceneObject& o) {
        const auto t = Clock::now();
        Fingerprint::OfObject(o);
        dearest.emplace_back(Ms(Clock::now() - t), o.Path());
        for (const SceneObject* child : o.Children()) each(*child);
    };
    for (const SceneObject* root : world->scene().Roots()) each(*root);
    std::sort(dearest.rbegin(), dearest.rend());
    const auto f0 = Clock::now();
    const Fingerprint fp = TakeFingerprint(*world);
    const double fingerprintMs = Ms(Clock::now() - f0);
    recorder.EndFrames(*world);
    const double minutes = elapsed / 60;
    std::printf("recording: %.0f s of the autopilot's play (%zu frames), %zu parts in the last fingerprint\n", elapsed,
                frameMs.size(), fp.parts.size());
    std::printf("  frame without recording: median %.3f ms, p99 %.3f ms\n", Percentile(frameMs, 0.5),
                Percentile(frameMs, 0.99));
    std::printf("  recorder's work a frame: median %.4f ms, p99 %.3f ms, worst %.3f ms\n", Percentile(recordMs, 0.5),
                Percentile(recordMs, 0.99), Percentile(recordMs, 1.0));
    std::printf("  a second's fingerprint: median %.3f ms, worst %.3f ms (%zu of them); one at the end: %.3f ms\n",
                Percentile(checkpointMs, 0.5), Percentile(checkpointMs, 1.0), checkpointMs.size(), fingerprintMs);
    std::printf("  dearest objects:");
    for (size_t i = 0; i < 3 && i < dearest.size(); ++i) std::printf(" %s %.3f ms;", dearest[i].second.c_str(), dearest[i].first);
    std::printf("\n");
    std::printf("  size: %llu bytes, %.1f KiB per minute of play\n", static_cast<unsigned long long>(recorder.Bytes()),
                static_cast<double>(recorder.Bytes()) / 1024 / minutes);
    return 0;
}

}  // namespace
}  // namespace outpost

int main(int argc, char** argv) { return outpost::Run(argc > 1 ? std::atof(argv[1]) : 240); }
