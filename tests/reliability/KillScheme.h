#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "level/SaveKeys.h"
#include "platform/services/Prefs.h"

// What the kill probe's writer leaves in the store after frame n, so that a checker that
// never saw the run can tell whether a store is exactly the state of one committed frame.
//
// Frames are numbered across runs: a run continues from the "KillFrame" it finds, so frame
// numbers only grow and every frame up to the stored one was committed by some run. In frame
// n the writer sets every key below to a value made from n; "History" keys are written one
// per frame in turn, so they prove that keys last written many frames ago are still there.
namespace outpost::killtest {

inline constexpr const char* kFrameKey = "KillFrame";
inline constexpr int kInts = 48;
inline constexpr int kFloats = 48;
inline constexpr int kSkins = 8;
inline constexpr int kHistory = 64;

inline const TypeBarracks kBarracks[] = {TypeBarracks::MeleeSoldier, TypeBarracks::Soldier, TypeBarracks::Sniper,
                                         TypeBarracks::RocketScientist, TypeBarracks::Tank, TypeBarracks::Hummer,
                                         TypeBarracks::MovementTurret, TypeBarracks::Airplane,
                                         TypeBarracks::Helicopter};

inline Prefs::Value Int(int32_t v) { return {Prefs::Type::Int, v, 0}; }
inline Prefs::Value Float(float v) { return {Prefs::Type::Float, 0, v}; }
inline std::string HistoryKey(int64_t slot) { return "History" + std::to_string(slot); }

// Every key written in frame n (n >= 1), with its value. All values are exact in their type
// for n below 2^20, far more frames than any run makes.
inline std::vector<std::pair<std::string, Prefs::Value>> KeysOfFrame(int32_t n, const std::string& site) {
    std::vector<std::pair<std::string, Prefs::Value>> out;
    out.emplace_back(kFrameKey, Int(n));
    for (int k = 0; k < kInts; ++k) out.emplace_back("I" + std::to_string(k), Int(n * 97 + k));
    for (int k = 0; k < kFloats; ++k)
        out.emplace_back("F" + std::to_string(k), Float(static_cast<float>(n) * 0.5f + static_cast<float>(k) * 0.25f));
    out.emplace_back(keys::DamageResistance, Float(1.0f + static_cast<float>(n) * 0.125f));
    out.emplace_back(keys::SiteState(site), Int(n % 3));
    out.emplace_back(keys::SiteResources(site), Int(n));
    for (TypeBarracks t : kBarracks) {
        const int i = static_cast<int>(t);
        out.emplace_back(keys::BarracksCapacity(t), Int(n + i));
        out.emplace_back(keys::BarracksCapacityAD(t), Int(2 * n + i));
        out.emplace_back(keys::BarracksCost(t), Int(3 * n + i));
    }
    for (int j = 0; j < kSkins; ++j) out.emplace_back(keys::UnlockedSkin(j), Int((n + j) % 2));
    out.emplace_back(HistoryKey(n % kHistory), Int(n));
    return out;
}

struct Verdict {
    int32_t frame = 0;   // the frame the store holds; 0 for a store nothing was committed to
    std::string fault;   // empty when the store is exactly the state after `frame`
};

// Checks that `values` is exactly what frames 1..n left, for the n it names.
inline Verdict Check(const std::map<std::string, Prefs::Value>& values, const std::string& site) {
    Verdict v;
    auto frameIt = values.find(kFrameKey);
    if (frameIt == values.end()) {
        if (!values.empty()) v.fault = "keys without a frame: the first commit was torn (" + values.begin()->first + ")";
        return v;
    }
    if (frameIt->second.type != Prefs::Type::Int || frameIt->second.i < 1) {
        v.fault = "the frame key holds no frame number";
        return v;
    }
    const int32_t n = v.frame = frameIt->second.i;
    std::map<std::string, Prefs::Value> expected;
    for (auto& [k, val] : KeysOfFrame(n, site)) expected[k] = val;
    // Each history slot holds the last frame that wrote it.
    for (int32_t slot = 0; slot < kHistory; ++slot) {
        const int32_t last = n - ((n - slot) % kHistory + kHistory) % kHistory;
        if (last >= 1) expected[HistoryKey(slot)] = Int(last);
    }
    auto show = [](const Prefs::Value& x) {
        return x.type == Prefs::Type::Int ? "int " + std::to_string(x.i) : "float " + std::to_string(x.f);
    };
    for (auto& [k, want] : expected) {
        auto it = values.find(k);
        if (it == values.end()) {
            v.fault = "frame " + std::to_string(n) + ": key '" + k + "' is missing";
            return v;
        }
        if (!(it->second == want)) {
            v.fault = "frame " + std::to_string(n) + ": key '" + k + "' holds " + show(it->second) + ", not " +
                      show(want) + " (torn)";
            return v;
        }
    }
    for (auto& [k, val] : values)
        if (!expected.count(k)) {
            v.fault = "frame " + std::to_string(n) + ": unexpected key '" + k + "'";
            return v;
        }
    return v;
}

}  // namespace outpost::killtest
