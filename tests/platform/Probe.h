/*
 * Test components that make the engine's behaviour visible: a probe writes its lifecycle hooks to
 * a log and counts calls made to it by name. RegisterProbes has to run on a world before a scene
 * naming these types is loaded into it.
 */
#pragma once

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/app/World.h"
#include "platform/scene/Reflection.h"

namespace outpost::testing {

// Records every hook it receives as "<tag>:<hook>" into the world's log.
struct ProbeLog {
    std::vector<std::string> entries;
    void Clear() { entries.clear(); }
};

class Probe : public Component {
public:
    std::string tag;
    // Ping and Add share this counter, so events that add different amounts can be told apart from
    // the sum.
    int calls = 0;
    // Off by default, so that a log of the other hooks is not filled with one entry per step.
    bool recordFrames = false;

    // The log belongs to the world, not the probe, so entries of several probes stand in the order
    // in which their hooks ran.
    void Log(const std::string& hook) { world().AppState<ProbeLog>().entries.push_back(tag + ":" + hook); }
    void OnCreate() override { Log("create"); }
    void OnEnable() override { Log("enable"); }
    void OnStart() override { Log("start"); }
    void OnFrame() override {
        if (recordFrames) Log("frame");
    }
    void OnDisable() override { Log("disable"); }
    void OnDestroy() override { Log("destroy"); }

    void Ping() { ++calls; }
    void Add(int n) { calls += n; }
    void SetTag(std::string t) { tag = std::move(t); }

    static void Reflect(Reflection<Probe>& r) {
        r.Field("tag", &Probe::tag);
        r.Field("recordFrames", &Probe::recordFrames);
        r.Method("Ping", &Probe::Ping);
        r.Method("Add", &Probe::Add);
        r.Method("SetTag", &Probe::SetTag);
    }
};

// Keys saved progress by its object's name.
class KeyedProbe : public Component {
public:
    static void Reflect(Reflection<KeyedProbe>& r) { r.KeysSavedState(); }
};

inline void RegisterProbes(World& w) {
    w.types.Register<Probe>("Probe");
    w.types.Register<KeyedProbe>("KeyedProbe");
}

}  // namespace outpost::testing
