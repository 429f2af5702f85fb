#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/FrameTimes.h"
#include "platform/core/Input.h"
#include "platform/core/SceneObject.h"
#include "platform/core/SceneSystem.h"
#include "platform/core/Sequence.h"
#include "platform/core/Time.h"

namespace outpost {

class World;
class AppContext;
class Component;
class PhysicsWorld;
class NavigationWorld;
struct Template;

// Everything that lives from one load of the scene file to the next: objects, their
// sequences, the clocks, and the engine systems of the scene.
class Scene {
public:
    explicit Scene(AppContext& app);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    World& world() const { return world_; }
    AppContext& app() const { return app_; }
    Time time;
    Input input;
    SequenceScheduler sequences{time};
    PhysicsWorld* physics = nullptr;        // set by the physics system, when installed
    NavigationWorld* navigation = nullptr;  // set by the navigation system, when installed

    // --- loading ---
    // Loads a scene file and brings it up: creation and enable hooks, then start routines.
    void Load(const std::filesystem::path& file);
    // The same in two steps, for a caller with work to do once the file is known to be sound
    // and before any of its objects comes to life (the app opens the store there): Build reads
    // the file and builds its objects, throwing on a bad file with nothing of it left;
    // BringUp runs their hooks. Until BringUp, no hook of theirs has run.
    std::vector<SceneObject*> Build(const std::filesystem::path& file);
    void BringUp(const std::vector<SceneObject*>& roots) { BringUpLoaded(roots); }
    void LoadFromString(const std::string& text, const std::string& fileName = "<memory>");
    // Asks for a reload at the end of this frame: every object that does not survive reloads
    // is destroyed and the scene file is loaded again.
    void RequestReload() { reloadRequested_ = true; }
    // Reloads at once between frames. Called from inside a hook (a frame, a sequence, a contact,
    // a click, ...) it waits for the end of the frame as RequestReload does, like any destroy:
    // the objects of the walk that called it stay until that walk is over.
    void ReloadNow();
    // Whether a hook of this scene is running (a frame counts as one).
    bool InsideHook() const { return hookDepth_ > 0; }
    const std::filesystem::path& FilePath() const { return filePath_; }
    uint64_t LoadCount() const { return loadCount_; }
    // Objects moved to another parent so far: what was worked out from the hierarchy holds
    // while this stays the same.
    uint64_t ReparentCount() const { return reorders_; }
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
    // Now, from outside the hooks. Inside a hook, a sequence or a listener it takes effect when
    // the outermost of them returns, so the walk that called the hook stays sound.
    void DestroyImmediate(SceneObject* object);
    // Brings up an object built by hand or by the loader: activation hooks run now.
    void Activate(SceneObject& root);

    const std::vector<SceneObject*>& Roots() const { return roots_; }
    SceneObject* Find(std::string_view path) const;  // "Canvas/Level/Text"
    size_t ObjectCount() const { return owned_.size(); }

    // Scene-wide lookups run every frame (cameras, canvases, renderers) while objects come and
    // go every frame (projectiles, effects), so each type's components are listed in hierarchy
    // order and the lists follow every registration and destruction as it happens. Whether
    // each one is active is read at the call.
    template <class T>
    T* FindFirst() const {  // the first active one, in hierarchy order
        for (const TypedComponent& e : ComponentsOfType<T>())
            if (!e.component->destroyed_ && InActiveBranch(*e.component->object_))
                return static_cast<T*>(e.item);
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindAll(bool includeInactive = false) const {
        const std::vector<TypedComponent>& all = ComponentsOfType<T>();
        std::vector<T*> out;
        out.reserve(all.size());
        for (const TypedComponent& e : all)
            if (!e.component->destroyed_ && (includeInactive || InActiveBranch(*e.component->object_)))
                out.push_back(static_cast<T*>(e.item));
        return out;
    }
    // Calls `f` with every live component (started, enabled, on an active object) of type T,
    // each once: the walk goes over the list as it stood at the call, so what `f` adds waits
    // for the next walk and what it takes out of play meanwhile is skipped.
    template <class T, class F>
    void ForEachLive(F&& f) const {
        HookScope scope(*this);
        struct Item {
            Ref<Component> component;
            T* item;
        };
        std::vector<Item> snapshot;
        for (const TypedComponent& e : ComponentsOfType<T>())
            if (IsLive(*e.component)) snapshot.push_back({Ref<Component>(e.component), static_cast<T*>(e.item)});
        for (const Item& i : snapshot)
            if (Component* c = i.component.Get(); c && IsLive(*c)) f(*i.item);
    }

    // Marks the time a hook (or a walk that calls hooks) runs. Inside one, DestroyImmediate
    // of a live object waits until the outermost scope has ended, so no walk or caller finds
    // its object freed under it.
    class HookScope {
    public:
        explicit HookScope(const Scene& scene);
        ~HookScope();
        HookScope(const HookScope&) = delete;
        HookScope& operator=(const HookScope&) = delete;

    private:
        Scene& scene_;
        int exceptions_;
    };

    // Runs the start routines owed if `c` is still waiting for its own; true once it has
    // started. Systems call it before a hook that may reach a component spawned this frame.
    bool EnsureStarted(Component& c);

    // --- systems ---
    void AddSystem(std::unique_ptr<SceneSystem> system);
    template <class T>
    T* System() const {
        for (auto& s : systems_)
            if (auto* t = dynamic_cast<T*>(s.get())) return t;
        return nullptr;
    }
    // Every system of kind T, in the order they were added.
    template <class T, class F>
    void ForEachSystem(F&& f) const {
        for (auto& s : systems_)
            if (auto* t = dynamic_cast<T*>(s.get())) f(*t);
    }

    // --- the frame ---
    // One frame of `frameSeconds` of real time, in the order of docs/architecture.md.
    void Frame(float frameSeconds);
    // Where the last frame's time went: scripts, each system, the end of the frame.
    const FrameTimes& LastFrameTimes() const { return frameTimes_; }
    // The seconds the systems of kind T took in the last frame.
    template <class T>
    double SystemSeconds() const {
        double seconds = 0;
        for (size_t i = 0; i < systems_.size() && i < frameTimes_.systems.size(); ++i)
            if (dynamic_cast<const T*>(systems_[i].get())) seconds += frameTimes_.systems[i];
        return seconds;
    }
    void BroadcastFocus(bool hasFocus);
    void BroadcastBackground(bool paused);
    // Calls `f` with every live component whose class overrides the per-frame hook `hook`
    // (Component::kFrameHook, ...), in creation order. Components added by `f` wait for the
    // next walk; destroyed ones leave a hole until the end of the frame.
    template <class F>
    void ForEachWithHook(uint8_t hook, F&& f) {
        HookScope scope(*this);
        const size_t n = components_.size();
        for (size_t i = 0; i < n; ++i) {
            if (!(componentHooks_[i] & hook)) continue;  // most components leave most hooks alone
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
    void RunSystems(void (SceneSystem::*hook)());  // each in order, timed
    bool IsLive(const Component& c) const {
        return c.started_ && c.enabledCalled_ && !c.destroyed_ && c.object_->activeInHierarchy_;
    }
    static bool InActiveBranch(const SceneObject& o) {
        for (const SceneObject* p = &o; p; p = p->parent_)
            if (!p->CountsAsActive()) return false;
        return true;
    }
    // One entry of a type's list: the component as that type, and as a component.
    struct TypedComponent {
        void* item;
        Component* component;
    };
    struct TypeList {
        void* (*cast)(Component&) = nullptr;  // the component as the list's type, or null
        std::vector<TypedComponent> entries;    // hierarchy order up to `sorted`; added after
        size_t sorted = 0;
        uint64_t reorderSeen = 0;  // reparenting count when last put in order
    };
    template <class T>
    static void* CastTo(Component& c) {
        return dynamic_cast<T*>(&c);
    }
    template <class T>
    const std::vector<TypedComponent>& ComponentsOfType() const {
        auto [it, fresh] = typeLists_.try_emplace(std::type_index(typeid(T)));
        TypeList& list = it->second;
        if (fresh) {
            // The first lookup of a type walks the scene once; from then on the list follows
            // every change.
            list.cast = &CastTo<T>;
            for (SceneObject* root : roots_) CollectOfType<T>(*root, list.entries);
            list.sorted = list.entries.size();
            list.reorderSeen = reorders_;
        } else if (list.sorted != list.entries.size() || list.reorderSeen != reorders_) {
            Settle(list);
        }
        return list.entries;
    }
    template <class T>
    static void CollectOfType(const SceneObject& o, std::vector<TypedComponent>& out) {
        for (const auto& c : o.components_)
            if (T* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) out.push_back({t, c.get()});
        for (const SceneObject* child : o.children_) CollectOfType<T>(*child, out);
    }
    // `moved` went under another parent (or to the root).
    void Reparented(const SceneObject& moved);
    // Puts what was added to a list since (and everything, after a reparenting) in hierarchy order.
    void Settle(TypeList& list) const;
    void NumberObjects() const;
    bool LastInWalk(const SceneObject& o) const;  // nothing comes after it in a walk of the hierarchy
    void ListComponent(Component& c);
    void UnlistObject(SceneObject& object);
    void UnlistComponent(Component& c);
    void FlushDeferredImmediate();
    void DestroyNow(SceneObject& object);
    void DestroyComponentNow(Component& c);
    void FlushDestroyed();
    void Compact();
    void BringUpLoaded(const std::vector<SceneObject*>& roots);
    void Reload();  // the reload itself, at once

    AppContext& app_;
    World& world_;
    std::vector<std::unique_ptr<SceneSystem>> systems_;
    FrameTimes frameTimes_;
    std::unordered_map<SceneObject*, std::unique_ptr<SceneObject>> owned_;
    std::vector<SceneObject*> roots_;
    std::vector<Component*> components_;  // creation order; null where destroyed
    std::vector<uint8_t> componentHooks_;  // the hooks of each, side by side (0 where destroyed)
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
    mutable std::unordered_map<std::type_index, TypeList> typeLists_;
    uint64_t nextSerial_ = 1;
    uint64_t reorders_ = 0;             // objects moved to another parent so far
    mutable bool numbersStale_ = true;  // objects were added since they were last numbered
    mutable uint64_t nextOrder_ = 0;    // above every number given so far
    int hookDepth_ = 0;
    bool flushingDeferred_ = false;
    std::vector<Ref<SceneObject>> deferredImmediate_;
};

}  // namespace outpost
