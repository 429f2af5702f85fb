#include "platform/app/Fingerprint.h"

#include <string_view>
#include <algorithm>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/app/World.h"
#include "platform/core/Component.h"
#include "platform/core/Scene.h"

namespace outpost {

namespace {

constexpr uint32_t kFnvStart = 2166136261u;

uint32_t Fnv32(std::string_view text, uint32_t h = kFnvStart) {
    for (const char c : text) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

uint64_t Mix(uint64_t z) {  // splitmix64's finaliser: spreads every bit of the input
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

uint32_t HashOf(const nlohmann::json& state) {
    return Fnv32(state.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

// What the dump says of an object, its children aside.
uint32_t StateOf(const SceneObject& o) {
    nlohmann::json j;
    j["activeSelf"] = o.ActiveSelf();
    j["active"] = o.ActiveInHierarchy();
    const Vec3 p = o.transform.Position();
    j["position"] = {p.x, p.y, p.z};
    for (auto& c : o.Components()) c->DumpState(j);
    return HashOf(j);
}

void AddClockAndStore(World& world, std::map<uint32_t, uint32_t>& parts, std::map<uint32_t, std::string>* names) {
    Scene& scene = world.scene();
    const uint32_t clock = Fingerprint::KeyOf("time");
    parts[clock] = HashOf({scene.time.time, scene.time.unscaledTime, scene.time.frameCount, scene.time.timeScale,
                           world.settings.targetFrameRate, world.settings.vSyncCount});
    if (names) (*names)[clock] = "time";
    for (const auto& [key, v] : world.prefs.All()) {
        const std::string name = "prefs:" + key;
        const uint32_t k = Fingerprint::KeyOf(name);
        parts[k] = HashOf(v.type == Prefs::Type::Int ? nlohmann::json{"int", v.i} : nlohmann::json{"float", v.f});
        if (names) (*names)[k] = name;
    }
}

}  // namespace

// Every object in the dump's order with its key: the hash of its path, made as the walk goes
// down (the hash of "a/b" goes on from the hash of "a"), and of "path#n" for the nth object
// of one path, as KeyOf would make it of the whole name.
class StateWatch::Walk {
public:
    // visit(object, key, index in the walk, occurrence of its path)
    template <class Visit>
    void Run(Scene& scene, Visit&& visit) {
        if (++walk_ == 0) {  // after 2^32 walks the marks start again
            slots_.assign(slots_.size(), Slot{});
            walk_ = 1;
        }
        index_ = 0;
        for (const SceneObject* root : scene.Roots()) Object(*root, kFnvStart, true, visit);
    }

private:
    template <class Visit>
    void Object(const SceneObject& o, uint32_t parent, bool root, Visit& visit) {
        const uint32_t path = Fnv32(o.name, root ? parent : Fnv32("/", parent));
        const int seen = ++Seen(path);
        const uint32_t key = seen == 1 ? path : Fnv32("#" + std::to_string(seen), path);
        visit(o, key, index_++, seen);
        for (const SceneObject* child : o.Children()) Object(*child, path, false, visit);
    }

    // How often each path has come in this walk: an open-addressed table kept from walk to
    // walk (one a frame), so counting costs no allocation.
    int& Seen(uint32_t path) {
        if (slots_.size() < 2 * (index_ + 16)) Grow();
        size_t i = (path * 2654435761u) & (slots_.size() - 1);
        while (slots_[i].walk == walk_ && slots_[i].path != path) i = (i + 1) & (slots_.size() - 1);
        if (slots_[i].walk != walk_) slots_[i] = {path, walk_, 0};
        return slots_[i].count;
    }
    void Grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(std::max<size_t>(1024, old.size() * 2), Slot{});
        for (const Slot& s : old)
            if (s.walk == walk_) Seen(s.path) = s.count;
    }

    struct Slot {
        uint32_t path = 0;
        uint32_t walk = 0;  // the walk that filled it; others are free
        int count = 0;
    };
    std::vector<Slot> slots_;
    uint32_t walk_ = 0;
    uint32_t index_ = 0;
};

uint32_t Fingerprint::KeyOf(const std::string& name) { return Fnv32(name); }

uint32_t Fingerprint::OfObject(const SceneObject& object) { return StateOf(object); }

StateWatch::StateWatch() : walk_(std::make_unique<Walk>()) {}
StateWatch::~StateWatch() = default;
StateWatch::StateWatch(StateWatch&&) noexcept = default;
StateWatch& StateWatch::operator=(StateWatch&&) noexcept = default;

uint64_t Fingerprint::Sum(const std::map<uint32_t, uint32_t>& parts) {
    uint64_t sum = 0;
    for (const auto& [key, hash] : parts) sum += Mix((static_cast<uint64_t>(key) << 32) | hash);
    return sum;
}

Fingerprint TakeFingerprint(World& world, bool withNames) {
    Fingerprint f;
    StateWatch::Walk walk;
    walk.Run(world.scene(), [&](const SceneObject& o, uint32_t key, uint32_t, int seen) {
        f.parts[key] = StateOf(o);
        if (withNames) f.names[key] = seen == 1 ? o.Path() : o.Path() + "#" + std::to_string(seen);
    });
    AddClockAndStore(world, f.parts, withNames ? &f.names : nullptr);
    return f;
}

void StateWatch::AfterFrame(World& world) {
    const uint32_t share = frame_++ % shares_;
    Walk& walk = *walk_;
    walk.Run(world.scene(), [&](const SceneObject& o, uint32_t key, uint32_t index, int) {
        if (index % shares_ != share) return;
        parts_[key] = StateOf(o);
        hashed_.insert(key);
    });
}

const std::map<uint32_t, uint32_t>& StateWatch::EndSecond(World& world) {
    // In place: what was hashed in this second stands; what was not (new, or its share never
    // came) is hashed now; what is gone goes. No part is copied.
    present_.clear();
    Walk& walk = *walk_;
    walk.Run(world.scene(), [&](const SceneObject& o, uint32_t key, uint32_t, int) {
        present_.push_back(key);
        if (!hashed_.count(key)) parts_[key] = StateOf(o);
    });
    std::map<uint32_t, uint32_t> clockAndStore;
    AddClockAndStore(world, clockAndStore, nullptr);
    for (const auto& [key, hash] : clockAndStore) {
        parts_[key] = hash;
        present_.push_back(key);
    }
    std::sort(present_.begin(), present_.end());
    for (auto it = parts_.begin(); it != parts_.end();)
        it = std::binary_search(present_.begin(), present_.end(), it->first) ? std::next(it) : parts_.erase(it);
    hashed_.clear();
    shares_ = std::max<uint32_t>(1, frame_);
    frame_ = 0;
    return parts_;
}

const std::map<uint32_t, uint32_t>& StateWatch::Whole(World& world) {
    parts_ = TakeFingerprint(world).parts;
    hashed_.clear();
    frame_ = 0;
    return parts_;
}

}  // namespace outpost
