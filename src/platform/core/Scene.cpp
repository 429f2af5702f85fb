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
    {
        HookScope scope(*this);
        typeLists_.clear();  // rather than taking every object out of them one by one
        std::vector<SceneObject*> roots = roots_;
        for (SceneObject* r : roots) DestroyNow(*r);
    }
    systems_.clear();
}

Scene::HookScope::HookScope(const Scene& scene)
    : scene_(const_cast<Scene&>(scene)), exceptions_(std::uncaught_exceptions()) {
    ++scene_.hookDepth_;
}

Scene::HookScope::~HookScope() {
    // While an exception unwinds, what waits stays queued for the end of the frame.
    if (--scene_.hookDepth_ == 0 && std::uncaught_exceptions() == exceptions_) scene_.FlushDeferredImmediate();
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

void Scene::Load(const std::filesystem::path& file) { BringUpLoaded(Build(file)); }

std::vector<SceneObject*> Scene::Build(const std::filesystem::path& file) {
    filePath_ = file;
    sourceText_.clear();
    sourceName_ = file.string();
    return app_.LoadSceneFile(*this, file);
}

void Scene::LoadFromString(const std::string& text, const std::string& fileName) {
    filePath_.clear();
    sourceText_ = text;
    sourceName_ = fileName;
    BringUpLoaded(app_.LoadSceneText(*this, text, fileName));
}

void Scene::BringUpLoaded(const std::vector<SceneObject*>& roots) {
    HookScope scope(*this);
    ++loadCount_;
    // Phase 1: creation and enable hooks, parents before children, in file order.
    for (SceneObject* r : roots) Activate(*r);
    // Phase 2: start routines, all after every creation and enable hook.
    RunPendingStarts();
    for (auto& s : systems_) s->OnSceneLoaded();
}

void Scene::ReloadNow() {
    if (hookDepth_ > 0) {
        reloadRequested_ = true;
        return;
    }
    Reload();
}

void Scene::Reload() {
    HookScope scope(*this);
    reloadRequested_ = false;
    typeLists_.clear();  // rebuilt by the first lookup after, rather than edited per object
    std::vector<SceneObject*> roots = roots_;
    for (SceneObject* r : roots)
        if (!r->SurvivesReload()) DestroyNow(*r);
    destroyQueue_.clear();
    destroyComponentQueue_.clear();
    deferredImmediate_.clear();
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
    // Most new objects (a spawned unit, a shot, their children) come last in the walk: they
    // take the next number and the others keep theirs. Anywhere else, all are numbered again.
    if (!numbersStale_ && LastInWalk(*raw))
        raw->order_ = nextOrder_++;
    else
        numbersStale_ = true;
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
    HookScope scope(*this);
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
    if (!object) return;
    // An object never brought up has run no hook and is in no walk: it may go at once.
    if (hookDepth_ > 0 && object->live_) {
        if (!object->destroyPending_) deferredImmediate_.emplace_back(object);
        return;
    }
    HookScope scope(*this);
    DestroyNow(*object);
}

void Scene::FlushDeferredImmediate() {
    if (flushingDeferred_) return;
    flushingDeferred_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{flushingDeferred_};
    while (!deferredImmediate_.empty()) {
        auto batch = std::move(deferredImmediate_);
        deferredImmediate_.clear();
        for (auto& ref : batch)
            if (SceneObject* o = ref.Get()) {
                HookScope scope(*this);  // what these hooks destroy joins the next batch
                DestroyNow(*o);
            }
    }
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
    if (!owned_.count(&object) || object.destroyPending_) return;
    object.destroyPending_ = true;
    if (object.activeInHierarchy_) object.RefreshActive(false);  // disable hooks, sequences stop
    // A hook may have moved a child elsewhere meanwhile: only those still ours go with us.
    std::vector<Ref<SceneObject>> children(object.children_.begin(), object.children_.end());
    for (auto& ref : children)
        if (SceneObject* c = ref.Get(); c && c->parent_ == &object) DestroyNow(*c);
    for (size_t i = 0; i < object.components_.size(); ++i) {
        Component& c = *object.components_[i];
        if (c.destroyed_) continue;
        c.destroyed_ = true;
        if (c.created_) c.OnDestroy();
        c.StopAllSequences();
        if (c.slot_ < components_.size() && components_[c.slot_] == &c) {
            components_[c.slot_] = nullptr;
            componentHooks_[c.slot_] = 0;
            ++componentHoles_;
        }
    }
    UnlistObject(object);
    auto& siblings = object.parent_ ? object.parent_->children_ : roots_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), &object), siblings.end());
    object.parent_ = nullptr;
    object.transform.ParentChanged();
    owned_.erase(&object);
}

void Scene::DestroyComponentNow(Component& c) {
    if (c.destroyed_) return;
    DeactivateComponent(c);
    c.destroyed_ = true;
    if (c.created_) c.OnDestroy();
    c.StopAllSequences();
    if (c.slot_ < components_.size() && components_[c.slot_] == &c) {
        components_[c.slot_] = nullptr;
        componentHooks_[c.slot_] = 0;
        ++componentHoles_;
    }
    UnlistComponent(c);
    auto& list = c.object_->components_;
    list.erase(std::remove_if(list.begin(), list.end(), [&](auto& p) { return p.get() == &c; }), list.end());
}

void Scene::FlushDestroyed() {
    HookScope scope(*this);
    while (!destroyQueue_.empty() || !destroyComponentQueue_.empty() || !deferredImmediate_.empty()) {
        for (auto& ref : deferredImmediate_) destroyQueue_.push_back(std::move(ref));
        deferredImmediate_.clear();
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
    componentHooks_.resize(components_.size());
    for (size_t i = 0; i < components_.size(); ++i) {
        components_[i]->slot_ = i;
        componentHooks_[i] = components_[i]->hooks_;
    }
    componentHoles_ = 0;
}

// --- lifecycle ------------------------------------------------------------------------

void Scene::Register(Component& c) {
    c.slot_ = components_.size();
    c.serial_ = nextSerial_++;
    components_.push_back(&c);
    componentHooks_.push_back(c.hooks_);
    ListComponent(c);
}

// --- type lists -----------------------------------------------------------------------
//
// An entry's place is its object's place in a walk of the hierarchy (parents before
// children, in order), then its place among its object's components, which is the order they
// were added in. Adding an object keeps the order of all others, so the numbers only need a
// walk without casts (and none when the object comes last in the walk, as spawned ones do); a
// list takes the few new entries in by merging. Only a change of parent moves a run of
// entries, and the list is sorted again.

bool Scene::LastInWalk(const SceneObject& o) const {
    for (const SceneObject* at = &o; at; at = at->parent_) {
        const auto& siblings = at->parent_ ? at->parent_->children_ : roots_;
        if (siblings.empty() || siblings.back() != at) return false;
    }
    return true;
}

void Scene::Reparented(const SceneObject& moved) {
    ++reorders_;
    // Let go to the end of the walk (a shell's trail left at the root when the shell goes): the
    // others keep their numbers, which still ascend in the walk, and only the moved branch is
    // numbered, after all of them. Anywhere else, all are numbered again.
    if (numbersStale_ || !LastInWalk(moved)) {
        numbersStale_ = true;
        return;
    }
    std::vector<const SceneObject*> stack{&moved};
    while (!stack.empty()) {
        const SceneObject* o = stack.back();
        stack.pop_back();
        o->order_ = nextOrder_++;
        for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(*it);
    }
}

void Scene::NumberObjects() const {
    if (!numbersStale_) return;
    numbersStale_ = false;
    uint64_t next = 0;
    std::vector<const SceneObject*> stack;
    for (auto it = roots_.rbegin(); it != roots_.rend(); ++it) stack.push_back(*it);
    while (!stack.empty()) {
        const SceneObject* o = stack.back();
        stack.pop_back();
        o->order_ = next++;
        for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(*it);
    }
    nextOrder_ = next;
}

void Scene::Settle(TypeList& list) const {
    NumberObjects();
    auto before = [](const TypedComponent& a, const TypedComponent& b) {
        const SceneObject& oa = *a.component->object_;
        const SceneObject& ob = *b.component->object_;
        if (oa.order_ != ob.order_) return oa.order_ < ob.order_;
        return a.component->serial_ < b.component->serial_;
    };
    auto& e = list.entries;
    if (list.reorderSeen != reorders_) {
        list.reorderSeen = reorders_;
        if (!std::is_sorted(e.begin(), e.end(), before)) std::stable_sort(e.begin(), e.end(), before);
    } else {
        const auto mid = e.begin() + static_cast<std::ptrdiff_t>(list.sorted);
        std::sort(mid, e.end(), before);
        std::inplace_merge(e.begin(), mid, e.end(), before);
    }
    list.sorted = e.size();
}

void Scene::ListComponent(Component& c) {
    for (auto& [type, list] : typeLists_)
        if (void* item = list.cast(c)) list.entries.push_back({item, &c});
}

void Scene::UnlistObject(SceneObject& object) {
    for (auto& [type, list] : typeLists_) {
        bool listed = false;
        for (const auto& c : object.components_) listed = listed || list.cast(*c) != nullptr;
        if (!listed) continue;
        auto& e = list.entries;
        const size_t before = e.size();
        size_t unsortedGone = 0;
        for (size_t i = list.sorted; i < e.size(); ++i) unsortedGone += e[i].component->object_ == &object;
        std::erase_if(e, [&](const TypedComponent& t) { return t.component->object_ == &object; });
        list.sorted -= (before - e.size()) - unsortedGone;
    }
}

void Scene::UnlistComponent(Component& c) {
    for (auto& [type, list] : typeLists_) {
        if (!list.cast(c)) continue;
        auto& e = list.entries;
        auto it = std::find_if(e.begin(), e.end(), [&](const TypedComponent& t) { return t.component == &c; });
        if (it == e.end()) continue;
        if (static_cast<size_t>(it - e.begin()) < list.sorted) --list.sorted;
        e.erase(it);
    }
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

bool Scene::EnsureStarted(Component& c) {
    if (!c.started_ && c.startQueued_) RunPendingStarts();
    return c.started_;
}

void Scene::RunPendingStarts() {
    HookScope scope(*this);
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

void Scene::RunSystems(void (SceneSystem::*hook)()) {
    for (size_t i = 0; i < systems_.size(); ++i) {
        if (frameTimes_.systems.size() <= i) frameTimes_.systems.resize(i + 1, 0.0);
        FrameTimer timer(frameTimes_.systems[i]);
        (systems_[i].get()->*hook)();
    }
}

void Scene::Frame(float frameSeconds) {
    frameTimes_.Clear(systems_.size());
    FrameTimer whole(frameTimes_.frame);
    HookScope scope(*this);
    time.unscaledDeltaTime = frameSeconds;
    time.deltaTime = std::min(frameSeconds, Time::kMaxFrameTime) * time.timeScale;
    time.time += time.deltaTime;
    time.unscaledTime += frameSeconds;
    ++time.frameCount;

    // 1. input
    RunSystems(&SceneSystem::OnInput);

    // 2. fixed steps, in scaled time; none while the time scale is 0
    if (time.timeScale > 0) {
        const float frameDelta = time.deltaTime;
        const double frameTime = time.time;
        while (time.fixedTime + time.fixedDeltaTime <= frameTime + 1e-7) {
            time.fixedTime += time.fixedDeltaTime;
            time.deltaTime = time.fixedDeltaTime;
            time.time = time.fixedTime;
            {
                FrameTimer scripts(frameTimes_.scripts);
                // Whatever came up since has started before its first step and its first contact.
                RunPendingStarts();
                ForEachWithHook(Component::kPhysicsStepHook, [](Component& c) { c.OnPhysicsStep(); });
            }
            RunSystems(&SceneSystem::OnFixedStep);
        }
        time.deltaTime = frameDelta;
        time.time = frameTime;
    } else {
        time.fixedTime = time.time;
    }

    {
        FrameTimer scripts(frameTimes_.scripts);
        // 3. start routines owed, then the per-frame hooks
        RunPendingStarts();
        ForEachWithHook(Component::kFrameHook, [](Component& c) { c.OnFrame(); });

        // 4. sequences (agents move below)
        sequences.ResumeFrame();
    }
    RunSystems(&SceneSystem::OnAfterSequences);

    // 5. late hooks (camera rig)
    {
        FrameTimer scripts(frameTimes_.scripts);
        ForEachWithHook(Component::kLateFrameHook, [](Component& c) { c.OnLateFrame(); });
    }

    // 6. drawing (the render system repaints the overlay)
    RunSystems(&SceneSystem::OnRender);

    // 7. end-of-frame sequences
    {
        FrameTimer scripts(frameTimes_.scripts);
        sequences.ResumeEndOfFrame();
    }

    // 8. removal, then one commit of the changed preference keys
    RunSystems(&SceneSystem::OnEndOfFrame);
    FrameTimer housekeeping(frameTimes_.housekeeping);
    FlushDestroyed();
    Compact();
    app_.CommitSaves();
    input.BeginFrame();
    if (reloadRequested_) Reload();
}

void Scene::BroadcastFocus(bool hasFocus) {
    HookScope scope(*this);
    const size_t n = components_.size();
    for (size_t i = 0; i < n; ++i)
        if (Component* c = components_[i]; c && c->IsActiveAndEnabled()) c->OnFocus(hasFocus);
}

void Scene::BroadcastBackground(bool paused) {
    HookScope scope(*this);
    const size_t n = components_.size();
    for (size_t i = 0; i < n; ++i)
        if (Component* c = components_[i]; c && c->IsActiveAndEnabled()) c->OnBackground(paused);
    app_.CommitSaves();
    app_.OnAppBackground(paused);
}

}  // namespace outpost
