#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace outpost {

class SceneObject;
class World;

// The state of a run in small numbers, to tell two runs of one game apart and to say where
// they part: a 32-bit hash of each object's state as the dump shows it (its flags, place and
// components), of each preference key, and of the clock, each under a 32-bit key made from
// its name ("Canvas/Top/LevelText", "prefs:NumberWave", "time"; a second object of the same
// path is "path#2"). A recording keeps them once a second (docs/bug-reports.md).
struct Fingerprint {
    std::map<uint32_t, uint32_t> parts;     // key of a name -> hash of its state
    std::map<uint32_t, std::string> names;  // filled when asked for: key -> name

    // One number for the whole: equal parts give equal sums, whatever the order.
    static uint64_t Sum(const std::map<uint32_t, uint32_t>& parts);
    static uint32_t KeyOf(const std::string& name);
    // The hash of one object's own state (its children aside).
    static uint32_t OfObject(const SceneObject& object);
};

// Every part, now.
Fingerprint TakeFingerprint(World& world, bool withNames = false);

// The fingerprint of a second of play, taken a share a frame so that no frame pays for all of
// it: each frame hashes every Nth object (N: the frames of the second before), and the
// second's end hashes what is left, drops what is gone and adds the store and the clock. A
// recording and its replay take it at the same frames, so equal runs give equal fingerprints.
class StateWatch {
public:
    StateWatch();
    ~StateWatch();
    StateWatch(StateWatch&&) noexcept;
    StateWatch& operator=(StateWatch&&) noexcept;

    // After each frame.
    void AfterFrame(World& world);
    // At the end of a second: the fingerprint as it stands, and a new second begins.
    const std::map<uint32_t, uint32_t>& EndSecond(World& world);
    // Every part now (the first fingerprint, the last, a bug report's); a new second begins.
    const std::map<uint32_t, uint32_t>& Whole(World& world);
    const std::map<uint32_t, uint32_t>& Parts() const { return parts_; }

    class Walk;  // the objects in the dump's order, with their keys


private:
    std::unique_ptr<Walk> walk_;
    std::map<uint32_t, uint32_t> parts_;
    std::unordered_set<uint32_t> hashed_;  // this second
    std::vector<uint32_t> present_;
    uint32_t frame_ = 0;     // of this second
    uint32_t shares_ = 60;   // the frames of the second before
};

}  // namespace outpost
