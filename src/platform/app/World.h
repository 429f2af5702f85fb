#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "platform/audio/AudioMixer.h"
#include "platform/core/Random.h"
#include "platform/core/Time.h"
#include "platform/scene/TemplateCache.h"
#include "platform/scene/TypeRegistry.h"
#include "platform/services/AdsSdk.h"
#include "platform/services/AnalyticsSdk.h"
#include "platform/services/Device.h"
#include "platform/services/Haptics.h"
#include "platform/services/Prefs.h"

namespace outpost {

class Scene;
class Renderer;

struct WorldOptions {
    std::filesystem::path assetsDir;  // root of scenes/, templates/, config/
    std::filesystem::path prefsPath;  // empty: keep the store in memory
    std::filesystem::path userDataDir;
    uint64_t seed = 1;
    bool headless = true;
};

// What lives for the whole run of the app: services, settings, the type registry and the
// game's app-lifetime state. Many worlds may be made one after another in one process.
class World {
public:
    explicit World(WorldOptions options = {});
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    const WorldOptions& options() const { return options_; }
    const std::filesystem::path& AssetsDir() const { return options_.assetsDir; }

    Prefs prefs;
    Random random;
    EngineSettings settings;
    TypeRegistry types;
    TemplateCache templates{*this};
    // Device services; none of them needs a display or sound card in headless runs.
    Device device;
    Haptics haptics;
    AudioMixer audio;
    // The GL renderer while a window or offscreen surface exists (the window shell owns it);
    // null in headless runs, where nothing is drawn.
    Renderer* renderer = nullptr;
    // The analytics and ad-mediation SDKs: the desktop ones (analytics.jsonl, the local ad
    // network) unless a test puts recording or scripted ones in their place.
    std::unique_ptr<AnalyticsSdk> analytics;
    std::unique_ptr<AdsSdk> ads;

    // App-lifetime state of one kind (the ad gateway's flags, the analytics records, ...):
    // made on first use and kept until the world goes, through every scene reload.
    template <class T>
    T& AppState() {
        auto it = appState_.find(std::type_index(typeid(T)));
        if (it == appState_.end())
            it = appState_.emplace(std::type_index(typeid(T)), std::shared_ptr<void>(std::make_shared<T>())).first;
        return *static_cast<T*>(it->second.get());
    }

    // Installers of the engine systems each new scene gets (physics, navigation, UI, ...).
    std::vector<std::function<void(Scene&)>> sceneInstallers;

    // The one scene of the app.
    Scene& scene();
    bool HasScene() const { return scene_ != nullptr; }
    void ResetScene();  // a brand-new scene (tests)

private:
    WorldOptions options_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> appState_;
    std::unique_ptr<Scene> scene_;
};

}  // namespace outpost
