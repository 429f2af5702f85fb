#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace outpost {

class Scene;
class SceneObject;
class World;
struct Template;

struct WorldOptions {
    std::filesystem::path assetsDir;  // root of scenes/, templates/, config/
    std::filesystem::path prefsPath;  // empty: keep the store in memory
    // The world opens the store at prefsPath when it is made, unless this is set: then the
    // app opens it itself (World::OpenPrefs) once what can be checked without it is sound.
    bool openPrefsLater = false;
    std::filesystem::path userDataDir;
    uint64_t seed = 1;
    bool headless = true;
    // A developer run: the developer panel is there (the --developer flag, or a build
    // configured with OUTPOST_DEVELOPER_PANEL=ON). Never in a player's build by default.
    bool developer = false;
};

// What a scene and the engine's libraries reach of the app that runs them, without knowing
// the app: the world (only named here; its header is the app's), app-lifetime state and
// services by type, the systems each new scene gets, and the scene-file loader. The app's
// `World` is the one implementation; it puts in the services the libraries below it use.
class AppContext {
public:
    AppContext(World& world, WorldOptions options) : world_(world), options_(std::move(options)) {}
    virtual ~AppContext() = default;
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    World& world() const { return world_; }
    const WorldOptions& options() const { return options_; }
    const std::filesystem::path& AssetsDir() const { return options_.assetsDir; }

    // App-lifetime state of one kind (the ad gateway's flags, the analytics records, ...):
    // made on first use and kept until the world goes, through every scene reload.
    template <class T>
    T& AppState() {
        auto it = appState_.find(std::type_index(typeid(T)));
        if (it == appState_.end())
            it = appState_.emplace(std::type_index(typeid(T)), std::shared_ptr<void>(std::make_shared<T>())).first;
        return *static_cast<T*>(it->second.get());
    }

    // A service the app owns (type registry, template cache, mixer, device, ...), put in
    // by the app before any scene exists.
    template <class T>
    void Provide(T& service) {
        services_[std::type_index(typeid(T))] = &service;
    }
    template <class T>
    T* Find() const {
        auto it = services_.find(std::type_index(typeid(T)));
        return it == services_.end() ? nullptr : static_cast<T*>(it->second);
    }
    // Throws std::logic_error naming the type when the app did not provide it.
    template <class T>
    T& Get() const {
        if (T* s = Find<T>()) return *s;
        throw std::logic_error(std::string("no service of type ") + typeid(T).name() + " was provided");
    }

    // Installers of the engine systems each new scene gets (physics, navigation, UI, ...).
    std::vector<std::function<void(Scene&)>> sceneInstallers;

    // --- what the scene asks of the app ---
    // Builds the objects of a scene file (not yet brought up).
    virtual std::vector<SceneObject*> LoadSceneFile(Scene& scene, const std::filesystem::path& file) = 0;
    virtual std::vector<SceneObject*> LoadSceneText(Scene& scene, const std::string& text, const std::string& fileName) = 0;
    // Builds a copy of a template (not yet brought up); null for an empty template.
    virtual SceneObject* BuildTemplate(Scene& scene, const Template& tmpl, SceneObject* parent) = 0;
    // The end of a frame and a trip to the background: the changed saves go to the store.
    virtual void CommitSaves() = 0;
    // The app goes to or comes back from the background (after the components heard it).
    virtual void OnAppBackground(bool paused) = 0;

private:
    World& world_;
    WorldOptions options_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> appState_;
    std::unordered_map<std::type_index, void*> services_;
};

}  // namespace outpost
