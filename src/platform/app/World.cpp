#include "platform/app/World.h"

#include <stdexcept>

#include "platform/app/AdsSdkPump.h"
#include "platform/app/LocalAdScreens.h"
#include "platform/core/Scene.h"
// Complete here: the renderer slot is keyed by typeid(Renderer*), and the type_info of a pointer
// to an incomplete class is a copy of this file's own, which libc++ (comparing type_info by
// address) never finds equal to the one the render system looks the slot up with.
#include "platform/render/Renderer.h"
#include "platform/scene/AssetRefs.h"
#include "platform/scene/SceneLoader.h"
#include "platform/services/JsonLinesAnalytics.h"

namespace outpost {

World::World(WorldOptions options) : AppContext(*this, std::move(options)), random(this->options().seed) {
    Provide(types);
    Provide(templates);
    Provide(audio);
    Provide(device.Surface());
    Provide(renderer);  // the slot: the window shell fills it while a surface exists
    if (!this->options().openPrefsLater) OpenPrefs();
    device.Configure(this->options().userDataDir, this->options().headless);
    audio.SetAssetsDir(AssetsDir());
    analytics = std::make_unique<JsonLinesAnalytics>(this->options().userDataDir);
    ads = MakeLocalAdNetwork(*this, AssetsDir().empty() ? LocalAdNetwork::Settings{}
                                                        : LocalAdNetwork::Settings::FromFile(AssetsDir() / "config" / "local_ad_network.json"));
    InstallAdsSdkPump(*this);
}

World::~World() {
    scene_.reset();
    ads.reset();
    analytics.reset();  // sends what is still buffered
    prefs.Commit();
}

void World::OpenPrefs() {
    if (!options().prefsPath.empty()) prefs.Open(options().prefsPath);
}

Scene& World::scene() {
    if (!scene_) scene_ = std::make_unique<Scene>(*this);
    return *scene_;
}

void World::ResetScene() {
    // A hook's caller walks the scene it would free: a fresh scene comes between frames only.
    if (scene_ && scene_->InsideHook())
        throw std::logic_error("World::ResetScene called from inside a hook of the scene it replaces");
    scene_.reset();
    scene_ = std::make_unique<Scene>(*this);
}

std::vector<SceneObject*> World::LoadSceneFile(Scene& scene, const std::filesystem::path& file) {
    return SceneLoader::LoadScene(scene, ParseJsonFile(file), file.string());
}

std::vector<SceneObject*> World::LoadSceneText(Scene& scene, const std::string& text, const std::string& fileName) {
    return SceneLoader::LoadScene(scene, ParseJsonText(text, fileName), fileName);
}

SceneObject* World::BuildTemplate(Scene& scene, const Template& tmpl, SceneObject* parent) {
    return tmpl.data ? SceneLoader::BuildTemplate(scene, *tmpl.data, parent) : nullptr;
}

void World::CommitSaves() { prefs.Commit(); }

void World::OnAppBackground(bool paused) {
    // The app may never come back from the background: what analytics holds goes out now.
    if (analytics) analytics->OnAppBackground(paused);
}

}  // namespace outpost
