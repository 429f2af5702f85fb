#include "platform/app/Fingerprint.h"

#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "platform/app/World.h"
#include "platform/core/Component.h"
#include "platform/core/Scene.h"

namespace outpost {

namespace {

uint32_t Fnv32(std::string_view text) {
    uint32_t h = 2166136261u;
    for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

uint64_t Mix(uint64_t z) {  // splitmix64's finaliser: spreads every bit of the input
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

class Taker {
public:
    Taker(Fingerprint& out, bool withNames) : out_(out), withNames_(withNames) {}

    void Add(const std::string& name, const nlohmann::json& state) {
        // the same path twice (spawned copies under one parent) is told apart by its order
        const int seen = ++seen_[name];
        const std::string unique = seen == 1 ? name : name + "#" + std::to_string(seen);
        const uint32_t key = Fingerprint::KeyOf(unique);
        // What the dump would say of it, spelt the same way every time.
        out_.parts[key] = Fnv32(state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        if (withNames_) out_.names[key] = unique;
    }

    void Object(const SceneObject& o) {
        nlohmann::json j;
        j["activeSelf"] = o.ActiveSelf();
        j["active"] = o.ActiveInHierarchy();
        const Vec3 p = o.transform.Position();
        j["position"] = {p.x, p.y, p.z};
        for (auto& c : o.Components()) c->DumpState(j);
        Add(o.Path(), j);
        for (const SceneObject* child : o.Children()) Object(*child);
    }

private:
    Fingerprint& out_;
    bool withNames_;
    std::unordered_map<std::string, int> seen_;
};

}  // namespace

uint32_t Fingerprint::KeyOf(const std::string& name) { return Fnv32(name); }

uint64_t Fingerprint::Sum(const std::map<uint32_t, uint32_t>& parts) {
    uint64_t sum = 0;
    for (const auto& [key, hash] : parts) sum += Mix((static_cast<uint64_t>(key) << 32) | hash);
    return sum;
}

Fingerprint TakeFingerprint(World& world, bool withNames) {
    Fingerprint f;
    Taker take(f, withNames);
    Scene& scene = world.scene();
    take.Add("time", {scene.time.time, scene.time.unscaledTime, scene.time.frameCount, scene.time.timeScale,
                      world.settings.targetFrameRate, world.settings.vSyncCount});
    for (const SceneObject* root : scene.Roots()) take.Object(*root);
    for (const auto& [key, v] : world.prefs.All())
        take.Add("prefs:" + key, v.type == Prefs::Type::Int ? nlohmann::json{"int", v.i} : nlohmann::json{"float", v.f});
    return f;
}

}  // namespace outpost
