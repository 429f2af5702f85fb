#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/core/Transform.h"

namespace outpost {

class Component;
class Scene;
class World;
template <class T, class... Args>
std::unique_ptr<T> MakeComponent(Args&&... args);

// A node of the scene: a name, a layer, an active flag, a place in the hierarchy, a pose and
// a list of components. Objects are owned by their scene; keep a Ref<SceneObject> to one
// across frames.
class SceneObject : public Trackable {
public:
    SceneObject(Scene& scene, std::string name);
    ~SceneObject() override;

    std::string name;
    int layer = 0;
    Transform transform{*this};

    Scene& scene() const { return scene_; }
    World& world() const;

    bool ActiveSelf() const { return activeSelf_; }
    bool ActiveInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool value);

    SceneObject* Parent() const { return parent_; }
    const std::vector<SceneObject*>& Children() const { return children_; }
    SceneObject* Child(size_t index) const { return index < children_.size() ? children_[index] : nullptr; }
    // Finds a descendant by a relative path of names ("Stack/Slot").
    SceneObject* Find(std::string_view relativePath) const;
    // "Base/Mine/Stack": names from the root, joined by '/'.
    std::string Path() const;
    bool IsDestroyed() const { return destroyPending_; }

    // Kept when the scene reloads (with its children).
    bool SurvivesReload() const { return survivesReload_; }
    void SurviveReloads() { survivesReload_ = true; }

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        auto c = MakeComponent<T>(std::forward<Args>(args)...);
        T* raw = c.get();
        AddComponent(std::move(c));
        return raw;
    }
    Component* AddComponent(std::unique_ptr<Component> component, std::string typeName = {});
    const std::vector<std::unique_ptr<Component>>& Components() const { return components_; }

    template <class T>
    T* GetComponent() const;
    template <class T>
    std::vector<T*> GetComponents() const;
    // Depth first, this object first; inactive objects are skipped unless asked for.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T>
    void GetComponentsInChildren(std::vector<T*>& out, bool includeInactive = false) const;
    // This object first, then its parents.
    template <class T>
    T* GetComponentInParent() const;

private:
    friend class Scene;
    friend class Transform;
    friend class Component;

    void AttachTo(SceneObject* parent);
    // For lookups that walk down from a root: an object of the file being brought up counts
    // by its own flag, so a hook early in the file finds what stands later in it.
    bool CountsAsActive() const { return broughtUp_ ? activeInHierarchy_ : activeSelf_ && !destroyPending_; }
    void RefreshActive(bool parentActive);

    Scene& scene_;
    SceneObject* parent_ = nullptr;
    std::vector<SceneObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;  // becomes true when the scene activates the object
    bool survivesReload_ = false;
    bool destroyPending_ = false;
    bool live_ = false;       // the scene has brought it up (hooks may run)
    bool broughtUp_ = false;  // its active state has been worked out since it went live
    mutable uint64_t order_ = 0;  // place in a walk of the hierarchy, for the scene's type lists
};

}  // namespace outpost

#include "platform/core/Component.h"

namespace outpost {

template <class T>
T* SceneObject::GetComponent() const {
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) return t;
    return nullptr;
}
template <class T>
std::vector<T*> SceneObject::GetComponents() const {
    std::vector<T*> out;
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) out.push_back(t);
    return out;
}
template <class T>
T* SceneObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !CountsAsActive()) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (SceneObject* child : children_)
        if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
}
template <class T>
void SceneObject::GetComponentsInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !CountsAsActive()) return;
    for (auto& c : components_)
        if (auto* t = dynamic_cast<T*>(c.get()); t && !c->IsDestroyed()) out.push_back(t);
    for (SceneObject* child : children_) child->GetComponentsInChildren<T>(out, includeInactive);
}
template <class T>
T* SceneObject::GetComponentInParent() const {
    for (const SceneObject* o = this; o; o = o->parent_)
        if (T* t = o->GetComponent<T>()) return t;
    return nullptr;
}

}  // namespace outpost
