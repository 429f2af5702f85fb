/*
 * Supplies the fixtures that physics tests share: a component that turns contact hooks into text
 * lines, and helpers that build a world, advance it and count those lines. A test hands its own
 * vector to the log components, runs whole frames, then compares or counts the lines they left.
 */
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Scene.h"
#include "platform/app/EngineTypes.h"
#include "platform/app/World.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"
#include "platform/navigation/NavigationTypes.h"
#include "platform/physics/PhysicsTypes.h"

namespace outpost::testing {

// Writes every contact hook it receives as "<receiver> <hook> <other object>".
class ContactLog : public Component {
public:
    explicit ContactLog(std::vector<std::string>* out) : out_(out) {}
    void OnTriggerEnter(Collider& c) override { Add("TriggerEnter", c); }
    void OnTriggerStay(Collider& c) override { Add("TriggerStay", c); }
    void OnTriggerExit(Collider& c) override { Add("TriggerExit", c); }
    void OnCollisionEnter(const Collision& c) override { Add("CollisionEnter", *c.collider); }
    void OnCollisionStay(const Collision& c) override { Add("CollisionStay", *c.collider); }
    void OnCollisionExit(const Collision& c) override { Add("CollisionExit", *c.collider); }

private:
    // Text is built at the moment of the call, so entries stay readable after either object is
    // gone. A log on "Box" that meets "Floor" writes "Box CollisionEnter Floor".
    void Add(const char* hook, Collider& other) { out_->push_back(object().name + " " + hook + " " + other.object().name); }
    // Not owned: the vector must outlive the component, and several logs may share one to record
    // their relative order.
    std::vector<std::string>* out_;
};

// A world with the engine's types and a cache folder of its own.
inline std::unique_ptr<World> MakeWorld(const std::string& cacheName = {}) {
    WorldOptions o;
    // With no name the options keep their default directory. Two worlds given the same name get
    // the same folder, since nothing here empties it.
    if (!cacheName.empty()) o.userDataDir = std::filesystem::temp_directory_path() / cacheName;
    auto w = std::make_unique<World>(o);
    RegisterPhysicsTypes(*w);
    RegisterNavigationTypes(*w, AddColliderGeometry);
    return w;
}

// One frame of exactly one physics step.
inline void Steps(Scene& s, int n) {
    for (int i = 0; i < n; ++i) s.Frame(0.02f);
}

inline size_t Count(const std::vector<std::string>& log, const std::string& line) {
    size_t n = 0;
    // Whole lines must match; each equal one adds 1.
    for (auto& l : log) n += l == line;
    return n;
}

}  // namespace outpost::testing
