#include <cstdint>
#include <iostream>
#include <memory>
#include <string>

#include "autopilot/Autopilot.h"
#include "game/GameTypes.h"
#include "game/Watchdog.h"
#include "level/WaveController.h"
#include "monetisation/AdsConfig.h"
#include "monetisation/LinksConfig.h"
#include "platform/app/App.h"
#include "platform/app/CommandLine.h"
#include "platform/app/World.h"
#include "platform/core/Scene.h"

namespace {

// The exit code of a run in which the watchdog saw an invariant broken.
constexpr int kWatchdogExitCode = 6;

}  // namespace

int main(int argc, char** argv) {
    // Outlives the world: what the watchdog found decides the exit code once the run is over.
    const auto watchdog = std::make_shared<outpost::WatchdogLog>();
    const int code = outpost::RunApp(
        argc, argv,
        [](outpost::World& world) {
            outpost::RegisterGameTypes(world);
            outpost::AdsConfig::Require(world);  // the build's configuration, before the scene
            outpost::LinksConfig::Require(world);
            // A run's logs name the level being played.
            world.runLabel = [&world]() -> std::string {
                const auto* wave = world.HasScene() ? world.scene().FindFirst<outpost::WaveController>() : nullptr;
                return wave ? "level " + std::to_string(wave->numberWave) : std::string();
            };
        },
        [&watchdog](outpost::World& world, const outpost::CommandLine& cmd) -> std::unique_ptr<outpost::FrameDriver> {
            outpost::AutopilotOptions options;
            options.levels = cmd.levels.value_or(1);
            options.seed = cmd.seed;
            options.screenshots = cmd.offscreen;  // pictures need a drawing run
            options.chaos = cmd.chaos;
            options.record = cmd.recordScript;
            // The chaos player plays on until the run's time is up.
            if (cmd.chaos) options.levels = UINT64_MAX;
            if (cmd.watchdog || outpost::WatchdogRequestedByEnvironment()) {
                outpost::WatchdogOptions watch;
                // Under the autopilot a level that outlasts its bound is a stall.
                if (cmd.autopilot) watch.levelBoundSeconds = options.levelCapSeconds;
                outpost::InstallWatchdog(world, watchdog, watch);
            }
            if (!cmd.autopilot) return nullptr;
            return std::make_unique<outpost::Autopilot>(options);
        });
    if (!watchdog->violations.empty()) {
        std::cerr << "outpost: watchdog: " << watchdog->violations.size() << " invariant(s) broken\n";
        if (code == 0) return kWatchdogExitCode;
    }
    return code;
}
