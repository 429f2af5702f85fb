#include "platform/navigation/NavigationTypes.h"

#include <filesystem>
#include <system_error>

#include "platform/core/Scene.h"
#include "platform/app/World.h"
#include "platform/navigation/NavAgent.h"
#include "platform/navigation/NavigationWorld.h"

namespace outpost {

void RegisterNavigationTypes(World& world) {
    world.types.Register<NavAgent>("NavAgent");
    world.sceneInstallers.push_back([&world](Scene& scene) {
        std::filesystem::path dir = world.options().userDataDir;
        if (dir.empty()) {
            std::error_code ec;
            dir = std::filesystem::temp_directory_path(ec);
            if (ec) dir = ".";
            dir /= "outpost-cache";
        }
        auto nav = std::make_unique<NavigationWorld>(scene, dir / "navmesh");
        scene.navigation = nav.get();
        scene.AddSystem(std::move(nav));
    });
}

}  // namespace outpost
