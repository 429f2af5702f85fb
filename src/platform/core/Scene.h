#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Input.h"
#include "platform/core/SceneObject.h"
#include "platform/core/SceneSystem.h"
#include "platform/core/Sequence.h"
#include "platform/core/Time.h"

namespace outpost {

class World;
class Component;
class PhysicsWorld;
class NavigationWorld;
struct Template;

// Everything that lives from one load of the scene file to the next: objects, their
// sequences, the clocks, and the engine systems of the scene.
class Scene {
public:
    explicit Scene(World& world);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    World& world() const { return world_; }
    Time time;
    Input input;
    SequenceScheduler sequences{time};
    PhysicsWorld* physics = nullptr;        // set by the physics system, when installed
    NavigationWorld* navigation = nullptr;  // set by the navigation system, when installed

    // --- loading ---
    // Loads a scene file and brings it up: creation and enable hooks, then start routines.
    void Load(const std::filesystem::path& file);
    void LoadFromString(const std::string& text, const std::string& fileName = "<memory>");
    // Asks for a reload at the end of this frame: every object that does not survive reloads
    // is destroyed and the scene file is loaded again.
    void RequestReload() { reloadRequested_ = true; }
    void ReloadNow();
    const std::filesystem::path& FilePath() const { return filePath_; }
    uint64_t LoadCount() const { return loadCount_; }
    // The scene file's top-level settings (everything but its objects), for the systems.
    const nlohmann::json& Settings() const { return settings_; }
    void SetSettings(nlohmann::json settings) { settings_ = std::move(settings); }

    // --- layers ---
    const std::vector<std::string>& Layers() const { return layers_; }
    void SetLayers(std::vector<std::string> names);
    int LayerIndex(const std::string& name) const;  // -1 when unknown

    // --- objects ---
    SceneObject* CreateObject(const std::string& name, SceneObject* parent = nullptr);
    // Creates a copy of a template at once; creation and enable hooks run inside the call.
    SceneObject* Instantiate(const Template& tmpl, const Vec3& position, const Quat& rotation,
                             SceneObject* parent = nullptr);
    SceneObject* Instantiate(const Template& tmpl, SceneObject* parent = nullptr);
    void Destroy(SceneObject* object);           // at the end of the frame
    void Destroy(Component* component);          // at the end of the frame
    void DestroyImmediate(SceneObject* object);  // now; never from inside the object's own hooks' callers
    // Brings up an object built by hand or by the loader: activation hooks run now.
    void Activate(SceneObject& root);

    const std::vector<SceneObject*>& Roots() const { return roots_; }
    SceneObject* Find(std::string_view path) const;  // "Canvas/Level/Text"
    size_t ObjectCount() const { return owned_.size(); }

    template <class T>
    T* FindFirst() const {  // the first active one, in hierarchy order
        for (SceneObject* root : roots_)
            if (T* t = root->GetComponentInChildren<T>(false)) return t;
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindAll(bool includeInactive = false) const {
        std::vector<T*> out;
        for (SceneObject* root : roots_) root->GetComponentsInChildren<T>(out, includeInactive);
        return out;
    }

    // --- systems ---
    void AddSystem(std::unique_ptr<SceneSystem> system);
    template <class T>
    T* System() const {
        for (auto& s : systems_)
            if (auto* t = dynamic_cast<T*>(s.get())) return t;
        return nullptr;
    }

    // --- the frame ---
    // One frame of `frameSeconds` of real time, in the order of docs/architecture.md.
    void Frame(float frameSeconds);
    void BroadcastFocus(bool hasFocus);
    void BroadcastBackground(bool paused);
    template <class F>
    void ForEachActiveComponent(F&& f) {
        const size_t n = components_.size();
        for (size_t i = 0; i < n; ++i) {
            Component* c = components_[i];
            if (c && IsLive(*c)) f(*c);
        }
    }
    // Runs start routines still owed (the start phase of the load, and objects added since).
    void RunPendingStarts();

private:
    friend class SceneObject;
    friend class Component;

    void Register(Component& c);
    void ActivateComponent(Component& c);
    void DeactivateComponent(Component& c);
    void QueueStart(Component& c);
    bool IsLive(const Component& c) const;
    void DestroyNow(SceneObject& object);
    void DestroyComponentNow(Component& c);
    void FlushDestroyed();
    void Compact();
    void BringUpLoaded(const std::vector<SceneObject*>& roots);

    World& world_;
    std::vector<std::unique_ptr<SceneSystem>> systems_;
    std::unordered_map<SceneObject*, std::unique_ptr<SceneObject>> owned_;
    std::vector<SceneObject*> roots_;
    std::vector<Component*> components_;  // creation order; null where destroyed
    size_t componentHoles_ = 0;
    std::vector<Ref<Component>> pendingStarts_;
    std::vector<Ref<SceneObject>> destroyQueue_;
    std::vector<Ref<Component>> destroyComponentQueue_;
    std::vector<std::string> layers_{"Default"};
    nlohmann::json settings_ = nlohmann::json::object();
    std::filesystem::path filePath_;
    std::string sourceText_;
    std::string sourceName_;
    uint64_t loadCount_ = 0;
    bool reloadRequested_ = false;
};

}  // namespace outpost
