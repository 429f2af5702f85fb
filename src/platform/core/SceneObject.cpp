/*
 * Keeps each node's place in the tree and works out whether it is active, running component hooks
 * when that changes. SetActive and AttachTo both end in RefreshActive, which combines the parent's
 * state with the node's own flag and passes the result down the branch. Until the scene has marked
 * a node live, they only record the change and no hook runs. Hooks may call back into these
 * methods, so shared state is updated before any hook runs.
 */
#include "platform/core/SceneObject.h"

#include <algorithm>

#include "platform/core/Component.h"
#include "platform/core/Scene.h"

namespace outpost {

SceneObject::SceneObject(Scene& scene, std::string n) : name(std::move(n)), scene_(scene) {}

SceneObject::~SceneObject() { EndLife(); }

World& SceneObject::world() const { return scene_.world(); }

void SceneObject::SetActive(bool value) {
    if (activeSelf_ == value) return;
    activeSelf_ = value;
    if (!live_) return;
    Scene::HookScope scope(scene_);
    RefreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

void SceneObject::RefreshActive(bool parentActive) {
    broughtUp_ = true;
    const bool now = parentActive && activeSelf_ && !destroyPending_;
    if (now == activeInHierarchy_) return;
    // Set before the hooks, so a hook that calls SetActive is compared with the new state and its
    // nested refresh is not lost.
    activeInHierarchy_ = now;
    // Hooks may add components or children; walk by index over what was there.
    for (size_t i = 0; i < components_.size(); ++i) {
        Component& c = *components_[i];
        if (c.destroyed_) continue;
        if (now) {
            if (!activeInHierarchy_) break;  // a hook switched us off again
            scene_.ActivateComponent(c);
        } else {
            scene_.DeactivateComponent(c);
            c.StopAllSequences();
        }
    }
    // A child's hooks may move children elsewhere (a piece that leaves its group when it
    // wakes up): walk a copy, and only those still ours.
    const std::vector<SceneObject*> children = children_;
    // Children get the current flag, not `now`, because a hook above may have changed it.
    for (SceneObject* child : children)
        if (child->parent_ == this) child->RefreshActive(activeInHierarchy_);
}

SceneObject* SceneObject::Find(std::string_view path) const {
    const SceneObject* at = this;
    while (!path.empty() && at) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        const SceneObject* next = nullptr;
        if (part == ".") {
            next = at;
        } else if (part == "..") {
            next = at->parent_;
        } else {
            for (SceneObject* c : at->children_)
                if (c->name == part && !c->destroyPending_) {
                    next = c;
                    break;
                }
        }
        at = next;
        // "Stack/Slot" leaves "Slot", then an empty path, which ends the loop. An empty path at
        // the start returns this object, and ".." at a root gives null.
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<SceneObject*>(at);
}

std::string SceneObject::Path() const {
    return parent_ ? parent_->Path() + "/" + name : name;
}

Component* SceneObject::AddComponent(std::unique_ptr<Component> component, std::string typeName) {
    Component* c = component.get();
    c->object_ = this;
    c->typeName_ = std::move(typeName);
    components_.push_back(std::move(component));
    scene_.Register(*c);
    // On an inactive or not yet live object the component waits for RefreshActive to activate it.
    if (live_ && activeInHierarchy_) scene_.ActivateComponent(*c);
    return c;
}

void SceneObject::AttachTo(SceneObject* parent) {
    if (parent == parent_) return;
    for (SceneObject* p = parent; p; p = p->parent_)
        if (p == this) return;  // never under our own descendant
    auto& from = parent_ ? parent_->children_ : scene_.roots_;
    from.erase(std::remove(from.begin(), from.end(), this), from.end());
    parent_ = parent;
    transform.ParentChanged();
    (parent_ ? parent_->children_ : scene_.roots_).push_back(this);
    scene_.Reparented(*this);
    if (!live_) return;
    Scene::HookScope scope(scene_);
    // Hooks run only if the new parent changes the effective state; moving between two active
    // parents runs none.
    RefreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

}  // namespace outpost
