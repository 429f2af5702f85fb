/*
 * Turns the ad configuration JSON into checked values kept in the world's app state. Parse
 * validates for both routes in: Require stores its result only if there are no problems, while Get
 * loads on first use through Read, which reports problems and keeps the fields that passed. Once
 * either has stored a result, its `read` flag makes Get return that copy without opening the file
 * again.
 */
#include "monetisation/AdsConfig.h"

#include <cctype>
#include <iostream>

#include <nlohmann/json.hpp>

#include "monetisation/ConfigFile.h"
#include "platform/app/World.h"

namespace outpost {

const char* AdsConfig::Platform() {
#if defined(__APPLE__)
    return "ios";
#else
    return "android";  // the target; the desktop build plays as the Android build
#endif
}

bool AdsConfig::IsSdkKey(const std::string& s) {
    if (s.size() != 86) return false;
    // The cast matters: std::isalnum is undefined for a negative char, which a non-ASCII byte can
    // be.
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

bool AdsConfig::IsAdUnitId(const std::string& s) {
    if (s.size() != 16) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

AdsConfig AdsConfig::Parse(const std::string& file, const char* platform) {
    AdsConfig cfg;
    // Set before anything can fail, so Get does not parse and report a damaged file again on every
    // call.
    cfg.read = true;
    auto problem = [&](const std::string& where, const std::string& what) { cfg.problems.push_back(where + " " + what); };
    nlohmann::json j;
    if (!ReadConfigJson(file, j, cfg.problems)) return cfg;
    auto take = [&](const nlohmann::json* node, const std::string& where, bool (*valid)(const std::string&),
                    const char* format, std::string& out) {
        // The order guards each step: a null node is not dereferenced, and get<std::string>()
        // would throw on a non-string.
        if (!node || !node->is_string() || !valid(node->get<std::string>()))
            problem(where, std::string("is missing or not ") + format);
        else
            out = node->get<std::string>();
    };
    auto at = [](const nlohmann::json& o, const char* key) -> const nlohmann::json* {
        // The contains test must come first, since operator[] on a const object requires the key
        // to exist. The pointer refers into the parsed document.
        return o.is_object() && o.contains(key) ? &o[key] : nullptr;
    };
    take(at(j, "sdkKey"), "$.sdkKey", IsSdkKey, "86 letters, digits or underscores", cfg.sdkKey);
    const nlohmann::json* units = at(j, "adUnits");
    const char* hex = "16 lower-case hexadecimal digits";
    const nlohmann::json empty = nlohmann::json::object();
    // Both platforms' units are checked, whichever this build plays as: the same file goes
    // into the other build, where a null or a list in place of an id would fail on its own.
    for (const char* each : {"android", "ios"}) {
        const nlohmann::json* given = units ? at(*units, each) : nullptr;
        const std::string base = std::string("$.adUnits.") + each;
        // A missing platform set is read as an empty object, so without "ios" three problems are
        // listed, from "$.adUnits.ios.rewarded" to "$.adUnits.ios.banner".
        const nlohmann::json& set = given ? *given : empty;
        std::string rewarded, interstitial, banner;
        take(at(set, "rewarded"), base + ".rewarded", IsAdUnitId, hex, rewarded);
        take(at(set, "interstitial"), base + ".interstitial", IsAdUnitId, hex, interstitial);
        take(at(set, "banner"), base + ".banner", IsAdUnitId, hex, banner);
        if (std::string(each) == platform) {
            cfg.rewarded = rewarded;
            cfg.interstitial = interstitial;
            cfg.banner = banner;
        }
    }
    return cfg;
}

AdsConfig AdsConfig::Read(const std::string& file, const char* platform) {
    AdsConfig cfg = Parse(file, platform);
    for (const std::string& p : cfg.problems)
        std::cerr << "outpost: " << file << ": " << p << "; advertisements of it stay off\n";
    return cfg;
}

std::string AdsConfig::File(World& world) { return (world.AssetsDir() / "config" / "ads.json").string(); }

const AdsConfig& AdsConfig::Get(World& world) {
    AdsConfig& cfg = world.AppState<AdsConfig>();
    if (!cfg.read) cfg = Read(File(world), Platform());
    return cfg;
}

void AdsConfig::Require(World& world) {
    const std::string file = File(world);
    AdsConfig cfg = Parse(file, Platform());
    // Runs before the assignment, so a throw here leaves the stored configuration as it was.
    RequireNoProblems(file, cfg.problems);
    world.AppState<AdsConfig>() = std::move(cfg);
}

}  // namespace outpost
