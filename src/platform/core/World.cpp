/*
 * Opens the world's services from its options and owns its one scene, made on first use.
 */
#include "platform/core/World.h"

#include "platform/core/Scene.h"

namespace outpost {

World::World(WorldOptions options) : random(options.seed), options_(std::move(options)) {
    if (!options_.prefsPath.empty()) prefs.Open(options_.prefsPath);
    device.Configure(options_.userDataDir, options_.headless);
    audio.SetAssetsDir(options_.assetsDir);
}

World::~World() {
    // The scene goes first, so anything its teardown writes to the prefs is still committed.
    scene_.reset();
    prefs.Commit();
}

Scene& World::scene() {
    if (!scene_) scene_ = std::make_unique<Scene>(*this);
    return *scene_;
}

void World::ResetScene() {
    // Destroyed before its successor is built; assignment alone would have both alive at once.
    scene_.reset();
    scene_ = std::make_unique<Scene>(*this);
}

}  // namespace outpost
