#include "autopilot/Autopilot.h"
#include "game/GameTypes.h"
#include "monetisation/AdsConfig.h"
#include "monetisation/LinksConfig.h"
#include "platform/app/App.h"
#include "platform/app/CommandLine.h"

int main(int argc, char** argv) {
    return outpost::RunApp(
        argc, argv,
        [](outpost::World& world) {
            outpost::RegisterGameTypes(world);
            outpost::AdsConfig::Require(world);  // the build's configuration, before the scene
            outpost::LinksConfig::Require(world);
        },
        [](outpost::World&, const outpost::CommandLine& cmd) -> std::unique_ptr<outpost::FrameDriver> {
            if (!cmd.autopilot) return nullptr;
            outpost::AutopilotOptions options;
            options.levels = cmd.levels.value_or(1);
            options.seed = cmd.seed;
            options.screenshots = cmd.offscreen;  // pictures need a drawing run
            return std::make_unique<outpost::Autopilot>(options);
        });
}
