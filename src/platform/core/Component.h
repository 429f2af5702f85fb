#pragma once

#include <cstdint>
#include <functional>
#include <string>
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
    // The per-frame hooks note when a class leaves them empty, so the frame stops calling
    // them (overrides should not call these base versions).
    virtual void OnFrame() { unusedHooks_ |= kUnusedFrame; }
    virtual void OnPhysicsStep() { unusedHooks_ |= kUnusedPhysicsStep; }
    virtual void OnLateFrame() { unusedHooks_ |= kUnusedLateFrame; }
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnCollisionStay(const Collision&) {}
    virtual void OnCollisionExit(const Collision&) {}
    virtual void OnOverlay() { unusedHooks_ |= kUnusedOverlay; }
    virtual void OnFocus(bool /*hasFocus*/) {}
    virtual void OnBackground(bool /*paused*/) {}
    virtual void OnDestroy() {}

    // What the headless dump shows of this component beyond the object's own data.
    virtual void DumpState(nlohmann::json& /*out*/) const {}

    // --- timed sequences ---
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

    enum : uint8_t { kUnusedFrame = 1, kUnusedPhysicsStep = 2, kUnusedLateFrame = 4, kUnusedOverlay = 8 };
    bool UsesHook(uint8_t hook) const { return (unusedHooks_ & hook) == 0; }

private:
    friend class SceneObject;
    friend class Scene;
    friend class SequenceScheduler;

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
    uint8_t unusedHooks_ = 0;
};

}  // namespace outpost

#include "platform/core/SceneObject.h"

namespace outpost {
template <class T>
T* Component::GetComponent() const {
    return object_->GetComponent<T>();
}
}  // namespace outpost
