#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/core/Ref.h"
#include "platform/core/Sequence.h"

namespace outpost {

class SceneObject;
class Transform;
class Scene;
class World;
class Collider;
struct Collision;

// Base of every behaviour attached to a scene object. All hooks are optional; the scene calls
// them in the order of the frame (docs/architecture.md). A component reaches the scene and
// the world through its object.
class Component : public Trackable {
public:
    Component() = default;
    ~Component() override;

    SceneObject& object() const { return *object_; }
    Transform& transform() const;
    Scene& scene() const;
    World& world() const;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool value);
    bool IsActiveAndEnabled() const;
    bool IsStarted() const { return started_; }
    bool IsDestroyed() const { return destroyed_; }

    // The registered type name of this component ("WaveController"); empty for unregistered.
    const std::string& TypeName() const { return typeName_; }

    // --- hooks ---
    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnStart() {}
    // The frame calls a per-frame hook only on classes that override it (see HooksOf).
    virtual void OnFrame() {}
    virtual void OnPhysicsStep() {}
    virtual void OnLateFrame() {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnCollisionStay(const Collision&) {}
    virtual void OnCollisionExit(const Collision&) {}
    virtual void OnOverlay() {}
    virtual void OnFocus(bool /*hasFocus*/) {}
    virtual void OnBackground(bool /*paused*/) {}
    virtual void OnDestroy() {}

    // What the headless dump shows of this component beyond the object's own data.
    virtual void DumpState(nlohmann::json& /*out*/) const {}

    // --- timed sequences ---
    // Runs `sequence` at once up to its first wait. Refused (an empty handle, the sequence
    // never runs) while the owner is destroyed or its object inactive.
    SequenceHandle StartSequence(Sequence&& sequence);
    void StopSequence(SequenceHandle handle);
    void StopAllSequences();
    bool IsRunning(SequenceHandle handle) const;
    size_t SequenceCount() const { return sequences_.size(); }

    // Calls `action` once after `seconds` of scaled time (a stoppable sequence).
    SequenceHandle Invoke(std::function<void()> action, float seconds);

    // --- lookups on the owning object ---
    template <class T>
    T* GetComponent() const;

    // The per-frame hooks, as bits: the frame skips a component whose class leaves one as the
    // base's empty version.
    enum : uint8_t { kFrameHook = 1, kPhysicsStepHook = 2, kLateFrameHook = 4, kOverlayHook = 8, kAllHooks = 15 };
    bool UsesHook(uint8_t hook) const { return (hooks_ & hook) != 0; }

    // The per-frame hooks class T overrides, decided from the class itself: an override that
    // calls its base's empty version still counts. A hook T hides from us (not public) is
    // taken as used.
    template <class T>
    static constexpr uint8_t HooksOf() {
        static_assert(std::is_base_of_v<Component, T>);
        uint8_t hooks = kAllHooks;
        if constexpr (requires { requires std::is_same_v<decltype(&T::OnFrame), void (Component::*)()>; })
            hooks &= ~kFrameHook;
        if constexpr (requires { requires std::is_same_v<decltype(&T::OnPhysicsStep), void (Component::*)()>; })
            hooks &= ~kPhysicsStepHook;
        if constexpr (requires { requires std::is_same_v<decltype(&T::OnLateFrame), void (Component::*)()>; })
            hooks &= ~kLateFrameHook;
        if constexpr (requires { requires std::is_same_v<decltype(&T::OnOverlay), void (Component::*)()>; })
            hooks &= ~kOverlayHook;
        return hooks;
    }

    // The contact hooks, as bits: contacts are delivered only to components whose class
    // overrides the hook (an override that calls its base's empty version still counts).
    enum : uint8_t {
        kTriggerEnterHook = 1,
        kTriggerStayHook = 2,
        kTriggerExitHook = 4,
        kCollisionEnterHook = 8,
        kCollisionStayHook = 16,
        kCollisionExitHook = 32,
        kAllContactHooks = 63
    };
    bool UsesContactHook(uint8_t hook) const { return (contactHooks_ & hook) != 0; }

    template <class T>
    static constexpr uint8_t ContactHooksOf() {
        static_assert(std::is_base_of_v<Component, T>);
        uint8_t hooks = kAllContactHooks;
        if constexpr (requires { requires std::is_same_v<decltype(&T::OnTriggerEnter), void (Component::*)(Collider&)>; })
            hooks &= ~kTriggerEnterHook;
        if constexpr (requires { requires std::is_same_v<decltype(&T::OnTriggerStay), void (Component::*)(Collider&)>; })
            hooks &= ~kTriggerStayHook;
        if constexpr (requires { requires std::is_same_v<decltype(&T::OnTriggerExit), void (Component::*)(Collider&)>; })
            hooks &= ~kTriggerExitHook;
        if constexpr (requires {
                          requires std::is_same_v<decltype(&T::OnCollisionEnter), void (Component::*)(const Collision&)>;
                      })
            hooks &= ~kCollisionEnterHook;
        if constexpr (requires {
                          requires std::is_same_v<decltype(&T::OnCollisionStay), void (Component::*)(const Collision&)>;
                      })
            hooks &= ~kCollisionStayHook;
        if constexpr (requires {
                          requires std::is_same_v<decltype(&T::OnCollisionExit), void (Component::*)(const Collision&)>;
                      })
            hooks &= ~kCollisionExitHook;
        return hooks;
    }

private:
    friend class SceneObject;
    friend class Scene;
    friend class SequenceScheduler;
    template <class T, class... Args>
    friend std::unique_ptr<T> MakeComponent(Args&&... args);

    Sequence InvokeAfter(std::function<void()> action, float seconds);

    SceneObject* object_ = nullptr;
    std::string typeName_;
    std::vector<SequencePromise*> sequences_;
    bool enabled_ = true;
    bool created_ = false;        // OnCreate has run
    bool enabledCalled_ = false;  // OnEnable has run without a matching OnDisable
    bool started_ = false;
    bool startQueued_ = false;
    bool destroyed_ = false;
    size_t slot_ = 0;  // index in the scene's component list
    uint64_t serial_ = 0;      // registration order; a component's place among its object's
    uint8_t hooks_ = kAllHooks;  // a component made without its class known is called for all
    uint8_t contactHooks_ = kAllContactHooks;
};

// Makes a component of class T that knows which per-frame hooks its class overrides.
template <class T, class... Args>
std::unique_ptr<T> MakeComponent(Args&&... args) {
    auto c = std::make_unique<T>(std::forward<Args>(args)...);
    c->hooks_ = Component::HooksOf<T>();
    c->contactHooks_ = Component::ContactHooksOf<T>();
    return c;
}

}  // namespace outpost

#include "platform/core/SceneObject.h"

namespace outpost {
template <class T>
T* Component::GetComponent() const {
    return object_->GetComponent<T>();
}
}  // namespace outpost
