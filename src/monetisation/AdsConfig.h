#pragma once

#include <string>
#include <vector>

namespace outpost {

class World;

// The ad SDK key and this build's three ad units, read once per run of the app from
// config/ads.json. The values are configuration, not secrets, but they are never printed:
// a problem with the file names the file and the field only.
struct AdsConfig {
    std::string sdkKey;
    std::string rewarded;
    std::string interstitial;
    std::string banner;
    bool read = false;
    // What is wrong with the file, each naming the place ("$.sdkKey is missing or ...").
    std::vector<std::string> problems;

    // This build's platform among the file's "android" and "ios" sets.
    static const char* Platform();
    static const AdsConfig& Get(World& world);
    // Reads a file; a missing or malformed value is left empty and listed in `problems`, so
    // the formats it belongs to simply have no advertisement.
    static AdsConfig Parse(const std::string& file, const char* platform);
    // Parse, with each problem reported on stderr.
    static AdsConfig Read(const std::string& file, const char* platform);
    // At start-up: the world's configuration, read now; a damaged file is a SceneError that
    // names the file and every problem, so the app stops (exit 1) instead of running a build
    // without its advertisements.
    static void Require(World& world);

    static std::string File(World& world);  // config/ads.json of the world's assets
    static bool IsSdkKey(const std::string& s);     // 86 letters, digits or underscores
    static bool IsAdUnitId(const std::string& s);   // 16 lower-case hexadecimal digits
};

}  // namespace outpost
