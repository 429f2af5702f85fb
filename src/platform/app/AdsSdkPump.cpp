#include "platform/app/AdsSdkPump.h"

#include <iostream>

#include <nlohmann/json.hpp>

#include "platform/app/ScriptPlayer.h"
#include "platform/app/World.h"
#include "platform/core/Excerpt.h"
#include "platform/core/Scene.h"
#include "platform/core/SceneSystem.h"

namespace outpost {

namespace {

// Step 1 of the frame, beside the input: the SDK's timers run and its notifications reach
// the game on the main thread, before any component of this frame runs.
class AdsSdkPump : public SceneSystem {
public:
    AdsSdkPump(World& world, Scene& scene) : world_(world), scene_(scene) {}
    void OnInput() override {
        if (world_.ads) world_.ads->Update(scene_);
    }

private:
    World& world_;
    Scene& scene_;
};

}  // namespace

void InstallAdsSdkPump(World& world) {
    world.sceneInstallers.push_back([&world](Scene& scene) { scene.AddSystem(std::make_unique<AdsSdkPump>(world, scene)); });
    world.AppState<ScriptHooks>().handlers["ad"].Connect([&world](const nlohmann::json& e) {
        const std::string outcome = e.value("ad", std::string());
        if (!world.ads || !world.ads->ScriptOutcome(outcome))
            std::cerr << "outpost: script: ad outcome '" << Excerpt(outcome)
                      << "' is not one of reward, close, click, fail\n";
    });
}

}  // namespace outpost
