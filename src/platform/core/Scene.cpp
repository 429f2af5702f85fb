#include "platform/core/Scene.h"

#include <algorithm>

#include "platform/core/Component.h"
#include "platform/core/AppContext.h"

namespace outpost {

Scene::Scene(AppContext& app) : app_(app), world_(app.world()) {
    for (auto& install : app_.sceneInstallers) install(*this);
}

Scene::~Scene() {
    // Objects go first: their hooks may still talk to the systems.
    std::vector<SceneObject*> roots = roots_;
    for (SceneObject* r : roots) DestroyNow(*r);
    systems_.clear();
}

void Scene::AddSystem(std::unique_ptr<SceneSystem> system) {
    systems_.push_back(std::move(system));
}

void Scene::SetLayers(std::vector<std::string> names) {
    if (names.empty()) names.push_back("Default");
    if (names.size() > 32) names.resize(32);
    layers_ = std::move(names);
}

int Scene::LayerIndex(const std::string& name) const {
    for (size_t i = 0; i < layers_.size(); ++i)
        if (layers_[i] == name) return static_cast<int>(i);
    return -1;
}

// --- loading --------------------------------------------------------------------------

void Scene::Load(const std::filesystem::path& file) {
    filePath_ = file;
    sourceText_.clear();
    sourceName_ = file.string();
    BringUpLoaded(app_.LoadSceneFile(*this, file));
}

void Scene::LoadFromString(const std::string& text, const std::string& fileName) {
    filePath_.clear();
    sourceText_ = text;
    sourceName_ = fileName;
    BringUpLoaded(app_.LoadSceneText(*this, text, fileName));
}

void Scene::BringUpLoaded(const std::vector<SceneObject*>& roots) {
    ++loadCount_;
    // Phase 1: creation and enable hooks, parents before children, in file order.
    for (SceneObject* r : roots) Activate(*r);
    // Phase 2: start routines, all after every creation and enable hook.
    RunPendingStarts();
    for (auto& s : systems_) s->OnSceneLoaded();
}

void Scene::ReloadNow() {
    reloadRequested_ = false;
    std::vector<SceneObject*> roots = roots_;
    for (SceneObject* r : roots)
        if (!r->SurvivesReload()) DestroyNow(*r);
    destroyQueue_.clear();
    destroyComponentQueue_.clear();
    if (!filePath_.empty())
        BringUpLoaded(app_.LoadSceneFile(*this, filePath_));
    else if (!sourceText_.empty())
        BringUpLoaded(app_.LoadSceneText(*this, sourceText_, sourceName_));
}

// --- objects --------------------------------------------------------------------------

SceneObject* Scene::CreateObject(const std::string& name, SceneObject* parent) {
    auto obj = std::make_unique<SceneObject>(*this, name);
    SceneObject* raw = obj.get();
    owned_.emplace(raw, std::move(obj));
    raw->parent_ = parent;
    (parent ? parent->children_ : roots_).push_back(raw);
    HierarchyChanged();
    return raw;
}

SceneObject* Scene::Instantiate(const Template& tmpl, const Vec3& position, const Quat& rotation,
                                SceneObject* parent) {
    SceneObject* obj = app_.BuildTemplate(*this, tmpl, parent);
    if (!obj) return nullptr;
    obj->transform.SetPosition(position);
    obj->transform.SetRotation(rotation);
    Activate(*obj);
    return obj;
}

SceneObject* Scene::Instantiate(const Template& tmpl, SceneObject* parent) {
    SceneObject* obj = app_.BuildTemplate(*this, tmpl, parent);
    if (!obj) return nullptr;
    Activate(*obj);
    return obj;
}

void Scene::Activate(SceneObject& root) {
    struct Walk {
        static void Live(SceneObject& o) {
            o.live_ = true;
            for (SceneObject* c : o.children_) Live(*c);
        }
    };
    Walk::Live(root);
    root.RefreshActive(root.parent_ ? root.parent_->activeInHierarchy_ : true);
}

void Scene::Destroy(SceneObject* object) {
    if (!object || object->destroyPending_) return;
    destroyQueue_.emplace_back(object);
}

void Scene::Destroy(Component* component) {
    if (component && !component->destroyed_) destroyComponentQueue_.emplace_back(component);
}

void Scene::DestroyImmediate(SceneObject* object) {
    if (object) DestroyNow(*object);
}

SceneObject* Scene::Find(std::string_view path) const {
    const size_t slash = path.find('/');
    const std::string_view first = path.substr(0, slash);
    for (SceneObject* r : roots_)
        if (r->name == first && !r->destroyPending_)
            return slash == std::string_view::npos ? r : r->Find(path.substr(slash + 1));
    return nullptr;
}

void Scene::DestroyNow(SceneObject& object) {
    if (!owned_.count(&object)) return;
    HierarchyChanged();
    object.destroyPending_ = true;
    if (object.activeInHierarchy_) object.RefreshActive(false);  // disable hooks, sequences stop
    std::vector<SceneObject*> children = object.children_;
    for (SceneObject* c : children) DestroyNow(*c);
    for (size_t i = 0; i < object.components_.size(); ++i) {
        Component& c = *object.components_[i];
        if (c.destroyed_) continue;
        c.destroyed_ = true;
        if (c.created_) c.OnDestroy();
        c.StopAllSequences();
        if (c.slot_ < components_.size() && components_[c.slot_] == &c) {
            components_[c.slot_] = nullptr;
            ++componentHoles_;
        }
    }
    auto& siblings = object.parent_ ? object.parent_->children_ : roots_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), &object), siblings.end());
    object.parent_ = nullptr;
    owned_.erase(&object);
    HierarchyChanged();
}

void Scene::DestroyComponentNow(Component& c) {
    if (c.destroyed_) return;
    DeactivateComponent(c);
    c.destroyed_ = true;
    if (c.created_) c.OnDestroy();
    c.StopAllSequences();
    if (c.slot_ < components_.size() && components_[c.slot_] == &c) {
        components_[c.slot_] = nullptr;
        ++componentHoles_;
    }
    auto& list = c.object_->components_;
    list.erase(std::remove_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &c; }), list.end());
    HierarchyChanged();
}

void Scene::FlushDestroyed() {
    while (!destroyQueue_.empty() || !destroyComponentQueue_.empty()) {
        auto objects = std::move(destroyQueue_);
        destroyQueue_.clear();
        for (auto& ref : objects)
            if (SceneObject* o = ref.Get()) DestroyNow(*o);
        auto comps = std::move(destroyComponentQueue_);
        destroyComponentQueue_.clear();
        for (auto& ref : comps)
            if (Component* c = ref.Get()) DestroyComponentNow(*c);
    }
}

void Scene::Compact() {
    if (componentHoles_ < 64 || componentHoles_ * 4 < components_.size()) return;
    components_.erase(std::remove(components_.begin(), components_.end(), nullptr), components_.end());
    for (size_t i = 0; i < components_.size(); ++i) components_[i]->slot_ = i;
    componentHoles_ = 0;
}

// --- lifecycle ------------------------------------------------------------------------

void Scene::Register(Component& c) {
    c.slot_ = components_.size();
    components_.push_back(&c);
    HierarchyChanged();
}

void Scene::ActivateComponent(Component& c) {
    if (!c.created_) {
        c.created_ = true;
        c.OnCreate();
    }
    if (c.enabled_ && !c.enabledCalled_ && !c.destroyed_ && c.object_->activeInHierarchy_) {
        c.enabledCalled_ = true;
        c.OnEnable();
        QueueStart(c);
    }
}

void Scene::DeactivateComponent(Component& c) {
    if (!c.enabledCalled_) return;
    c.enabledCalled_ = false;
    c.OnDisable();
}

void Scene::QueueStart(Component& c) {
    if (c.started_ || c.startQueued_) return;
    c.startQueued_ = true;
    pendingStarts_.emplace_back(&c);
}

void Scene::RunPendingStarts() {
    while (!pendingStarts_.empty()) {
        auto batch = std::move(pendingStarts_);
        pendingStarts_.clear();
        for (auto& ref : batch) {
            Component* c = ref.Get();
            if (!c) continue;
            c->startQueued_ = false;
            if (c->started_ || !c->IsActiveAndEnabled()) continue;
            c->started_ = true;
            c->OnStart();
        }
    }
}

// --- the frame ------------------------------------------------------------------------

void Scene::Frame(float frameSeconds) {
    time.unscaledDeltaTime = frameSeconds;
    time.deltaTime = std::min(frameSeconds, Time::kMaxFrameTime) * time.timeScale;
    time.time += time.deltaTime;
    time.unscaledTime += frameSeconds;
    ++time.frameCount;

    // 1. input
    for (auto& s : systems_) s->OnInput();

    // 2. fixed steps, in scaled time; none while the time scale is 0
    if (time.timeScale > 0) {
        const float frameDelta = time.deltaTime;
        const double frameTime = time.time;
        while (time.fixedTime + time.fixedDeltaTime <= frameTime + 1e-7) {
            time.fixedTime += time.fixedDeltaTime;
            time.deltaTime = time.fixedDeltaTime;
            time.time = time.fixedTime;
            ForEachWithHook(Component::kUnusedPhysicsStep, [](Component& c) { c.OnPhysicsStep(); });
            for (auto& s : systems_) s->OnFixedStep();
        }
        time.deltaTime = frameDelta;
        time.time = frameTime;
    } else {
        time.fixedTime = time.time;
    }

    // 3. start routines owed, then the per-frame hooks
    RunPendingStarts();
    ForEachWithHook(Component::kUnusedFrame, [](Component& c) { c.OnFrame(); });

    // 4. sequences; agents move
    sequences.ResumeFrame();
    for (auto& s : systems_) s->OnAfterSequences();

    // 5. late hooks (camera rig)
    ForEachWithHook(Component::kUnusedLateFrame, [](Component& c) { c.OnLateFrame(); });

    // 6. drawing (the render system repaints the overlay)
    for (auto& s : systems_) s->OnRender();

    // 7. end-of-frame sequences
    sequences.ResumeEndOfFrame();

    // 8. removal, then one commit of the changed preference keys
    for (auto& s : systems_) s->OnEndOfFrame();
    FlushDestroyed();
    Compact();
    app_.CommitSaves();
    input.BeginFrame();
    if (reloadRequested_) ReloadNow();
}

void Scene::BroadcastFocus(bool hasFocus) {
    const size_t n = components_.size();
    for (size_t i = 0; i < n; ++i)
        if (Component* c = components_[i]; c && c->IsActiveAndEnabled()) c->OnFocus(hasFocus);
}

void Scene::BroadcastBackground(bool paused) {
    const size_t n = components_.size();
    for (size_t i = 0; i < n; ++i)
        if (Component* c = components_[i]; c && c->IsActiveAndEnabled()) c->OnBackground(paused);
    app_.CommitSaves();
    app_.OnAppBackground(paused);
}

}  // namespace outpost
