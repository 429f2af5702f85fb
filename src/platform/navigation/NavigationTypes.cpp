/*
 * Queues an installer that settles where meshes are cached and shipped, then gives the scene it
 * runs on a navigation world.
 */
#include "platform/navigation/NavigationTypes.h"

#include <filesystem>
#include <system_error>

#include "platform/core/AppContext.h"
#include "platform/core/Scene.h"
#include "platform/navigation/NavAgent.h"
#include "platform/navigation/NavigationWorld.h"
#include "platform/scene/TypeRegistry.h"

namespace outpost {

void RegisterNavigationTypes(AppContext& app, NavGeometrySource source) {
    app.Get<TypeRegistry>().Register<NavAgent>("NavAgent");
    // `source` is copied into each world, so the closure can serve further scenes; `app` is held
    // by reference and must outlive it.
    app.sceneInstallers.push_back([&app, source = std::move(source)](Scene& scene) {
        std::filesystem::path dir = app.options().userDataDir;
        if (dir.empty()) {
            std::error_code ec;
            dir = std::filesystem::temp_directory_path(ec);
            if (ec) dir = ".";
            dir /= "outpost-cache";
        }
        // Meshes baked for the game's own scenes ship in the assets (scripts/bake-navmesh.sh).
        const std::filesystem::path& assets = app.options().assetsDir;
        // With no assets folder the path stays empty, which makes Rebuild skip shipped meshes
        // instead of searching a relative "navmesh".
        auto nav = std::make_unique<NavigationWorld>(scene, dir / "navmesh", source,
                                                     assets.empty() ? std::filesystem::path() : assets / "navmesh");
        // Taken before the move below leaves `nav` null.
        scene.navigation = nav.get();
        scene.AddSystem(std::move(nav));
    });
}

}  // namespace outpost
