#pragma once

#include <functional>
#include <memory>
#include <string>

#include "platform/audio/AudioMixer.h"
#include "platform/core/AppContext.h"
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

// What lives for the whole run of the app: services, settings, the type registry and the
// game's app-lifetime state. Many worlds may be made one after another in one process.
// The composition root of the engine: it owns the services and hands them to the libraries
// below it through its AppContext.
class World : public AppContext {
public:
    explicit World(WorldOptions options = {});
    ~World() override;

    Prefs prefs;
    Random random;
    EngineSettings settings;
    TypeRegistry types;
    TemplateCache templates{AssetsDir()};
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
    // What the game calls the present moment of a run (the level it plays, say), for the run's
    // logs (--memory-log); unset or empty when it says nothing.
    std::function<std::string()> runLabel;

    // Opens the store at the options' prefsPath (when the world was made to open it later).
    void OpenPrefs();

    // The one scene of the app.
    Scene& scene();
    bool HasScene() const { return scene_ != nullptr; }
    void ResetScene();  // a brand-new scene (tests)

    std::vector<SceneObject*> LoadSceneFile(Scene& scene, const std::filesystem::path& file) override;
    std::vector<SceneObject*> LoadSceneText(Scene& scene, const std::string& text, const std::string& fileName) override;
    SceneObject* BuildTemplate(Scene& scene, const Template& tmpl, SceneObject* parent) override;
    void CommitSaves() override;
    void OnAppBackground(bool paused) override;

private:
    std::unique_ptr<Scene> scene_;
};

}  // namespace outpost
