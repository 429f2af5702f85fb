#include "game/GameTypes.h"
#include "monetisation/AdsConfig.h"
#include "monetisation/LinksConfig.h"
#include "platform/app/App.h"

int main(int argc, char** argv) {
    return outpost::RunApp(argc, argv, [](outpost::World& world) {
        outpost::RegisterGameTypes(world);
        outpost::AdsConfig::Require(world);  // the build's configuration, before the scene
        outpost::LinksConfig::Require(world);
    });
}
