#pragma once

#include <string>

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

    // This build's platform among the file's "android" and "ios" sets.
    static const char* Platform();
    static const AdsConfig& Get(World& world);
    // Reads a file; a missing or malformed value is reported on stderr and left empty, so the
    // formats it belongs to simply have no advertisement.
    static AdsConfig Read(const std::string& file, const char* platform);

    static bool IsSdkKey(const std::string& s);     // 86 letters, digits or underscores
    static bool IsAdUnitId(const std::string& s);   // 16 lower-case hexadecimal digits
};

}  // namespace outpost
