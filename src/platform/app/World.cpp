#include "platform/app/World.h"

#include "platform/core/Scene.h"
#include "platform/services/JsonLinesAnalytics.h"
#include "platform/services/LocalAdNetwork.h"

namespace outpost {

World::World(WorldOptions options) : random(options.seed), options_(std::move(options)) {
    if (!options_.prefsPath.empty()) prefs.Open(options_.prefsPath);
    device.Configure(options_.userDataDir, options_.headless);
    audio.SetAssetsDir(options_.assetsDir);
    analytics = std::make_unique<JsonLinesAnalytics>(options_.userDataDir);
    ads = std::make_unique<LocalAdNetwork>(
        *this, options_.assetsDir.empty() ? LocalAdNetwork::Settings{}
                                          : LocalAdNetwork::Settings::FromFile(options_.assetsDir / "config" / "local_ad_network.json"));
    InstallAdsSdkPump(*this);
}

World::~World() {
    scene_.reset();
    ads.reset();
    analytics.reset();  // sends what is still buffered
    prefs.Commit();
}

Scene& World::scene() {
    if (!scene_) scene_ = std::make_unique<Scene>(*this);
    return *scene_;
}

void World::ResetScene() {
    scene_.reset();
    scene_ = std::make_unique<Scene>(*this);
}

}  // namespace outpost
