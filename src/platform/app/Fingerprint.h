#pragma once

#include <cstdint>
#include <map>
#include <string>

namespace outpost {

class World;

// The state of a run in small numbers, to tell two runs of one game apart and to say where
// they part: a 32-bit hash of each object's state as the dump shows it (its flags, place and
// components), of each preference key, and of the clock, each under a 32-bit key made from
// its name ("Canvas/Top/LevelText", "prefs:NumberWave", "time"; a second object of the same
// path is "path#2"). A recording keeps them once a second (docs/bug-reports.md).
struct Fingerprint {
    std::map<uint32_t, uint32_t> parts;   // key of a name -> hash of its state
    std::map<uint32_t, std::string> names;  // filled when asked for: key -> name

    // One number for the whole: equal parts give equal sums, whatever the order.
    static uint64_t Sum(const std::map<uint32_t, uint32_t>& parts);
    static uint32_t KeyOf(const std::string& name);
};

Fingerprint TakeFingerprint(World& world, bool withNames = false);

}  // namespace outpost
