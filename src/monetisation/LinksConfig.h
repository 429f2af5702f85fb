#pragma once

#include <string>
#include <vector>

namespace outpost {

class World;

// The store page and the privacy-policy page of this build, read from config/links.json once
// per run of the app. Each is an http or https address (the store link with a non-empty "id"
// query key); a value of any other form is left empty and listed in `problems`, so nothing is
// ever opened from it.
struct LinksConfig {
    std::string storeLink;
    std::string privacyPolicy;
    bool read = false;
    std::vector<std::string> problems;  // each names the field ("$.storeLink is missing or ...")

    static LinksConfig Parse(const std::string& file);
    // At start-up: the world's links, read now; a damaged file is a SceneError naming the file
    // and every problem, so a build never ships with a store or privacy link that cannot open.
    static void Require(World& world);
    // The world's links, read (and each problem reported on stderr) on first use.
    static const LinksConfig& Get(World& world);
    static std::string File(World& world);  // config/links.json of the world's assets

    // An http(s) address whose query carries a non-empty "id".
    static bool IsStoreLink(const std::string& url);
};

}  // namespace outpost
