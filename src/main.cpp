/*
 * Starts the game through RunApp with two callbacks: the first prepares the world, the second may
 * supply a driver for the run. Set-up registers the game types, requires both configurations and
 * installs the log label.
 */
#include <string>

#include "autopilot/Autopilot.h"
#include "game/GameTypes.h"
#include "level/WaveController.h"
#include "monetisation/AdsConfig.h"
#include "monetisation/LinksConfig.h"
#include "platform/app/App.h"
#include "platform/app/CommandLine.h"
#include "platform/app/World.h"
#include "platform/core/Scene.h"

int main(int argc, char** argv) {
    return outpost::RunApp(
        argc, argv,
        [](outpost::World& world) {
            outpost::RegisterGameTypes(world);
            outpost::AdsConfig::Require(world);  // the build's configuration, before the scene
            outpost::LinksConfig::Require(world);
            // A run's logs name the level being played.
            world.runLabel = [&world]() -> std::string {
                // Looked up at each call, so the label follows the level as it rises; with no
                // scene or no controller it is empty.
                const auto* wave = world.HasScene() ? world.scene().FindFirst<outpost::WaveController>() : nullptr;
                return wave ? "level " + std::to_string(wave->numberWave) : std::string();
            };
        },
        [](outpost::World&, const outpost::CommandLine& cmd) -> std::unique_ptr<outpost::FrameDriver> {
            // Without the autopilot option the run gets no driver.
            if (!cmd.autopilot) return nullptr;
            outpost::AutopilotOptions options;
            options.levels = cmd.levels.value_or(1);
            options.seed = cmd.seed;
            options.screenshots = cmd.offscreen;  // pictures need a drawing run
            return std::make_unique<outpost::Autopilot>(options);
        });
}
