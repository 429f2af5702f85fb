/*
 * Reads, checks and caches the two web links of the build. Parse does the checking for both ways
 * in: Require throws on any problem at start-up, while Get reads on first use and only reports.
 * Both store the result in the app state, where `read` keeps Get from parsing again.
 */
#include "monetisation/LinksConfig.h"

#include <algorithm>
#include <iostream>

#include <nlohmann/json.hpp>

#include "monetisation/ConfigFile.h"
#include "platform/app/World.h"
#include "platform/services/Device.h"

namespace outpost {

bool LinksConfig::IsStoreLink(const std::string& url) {
    if (!Device::IsWebAddress(url)) return false;
    const size_t query = url.find('?');
    if (query == std::string::npos) return false;
    const size_t end = url.find('#', query);
    const std::string q =
        url.substr(query + 1, end == std::string::npos ? std::string::npos : end - query - 1);
    // For the query "hl=en&id=x" the first pair ends at 5, the next starts at 6 and is "id=x",
    // which is accepted. A bare "id=" is too short, and "gid=x" does not begin with the key. The
    // last pair moves `at` past the size, which ends the loop.
    for (size_t at = 0; at <= q.size();) {
        const size_t amp = std::min(q.find('&', at), q.size());
        const std::string pair = q.substr(at, amp - at);
        if (pair.rfind("id=", 0) == 0 && pair.size() > 3) return true;
        at = amp + 1;
    }
    return false;
}

LinksConfig LinksConfig::Parse(const std::string& file) {
    LinksConfig cfg;
    // Set before reading, so a file that fails is not read and reported again on each Get.
    cfg.read = true;
    nlohmann::json j;
    if (!ReadConfigJson(file, j, cfg.problems)) return cfg;
    auto take = [&](const char* key, bool (*valid)(const std::string&), const char* form, std::string& out) {
        const nlohmann::json* node = j.is_object() && j.contains(key) ? &j[key] : nullptr;
        if (!node || !node->is_string() || !valid(node->get<std::string>()))
            cfg.problems.push_back(std::string("$.") + key + " is missing or not " + form);
        else
            out = node->get<std::string>();
    };
    take("storeLink", IsStoreLink, "an http(s) address with an \"id\" query key", cfg.storeLink);
    take("privacyPolicy", Device::IsWebAddress, "an http(s) address", cfg.privacyPolicy);
    return cfg;
}

std::string LinksConfig::File(World& world) {
    return (world.AssetsDir() / "config" / "links.json").string();
}

void LinksConfig::Require(World& world) {
    const std::string file = File(world);
    LinksConfig cfg = Parse(file);
    RequireNoProblems(file, cfg.problems);
    // Stored only after the check has passed; Get then returns this copy without reading the file
    // again.
    world.AppState<LinksConfig>() = std::move(cfg);
}

const LinksConfig& LinksConfig::Get(World& world) {
    LinksConfig& cfg = world.AppState<LinksConfig>();
    if (!cfg.read) {
        const std::string file = File(world);
        cfg = Parse(file);
        for (const std::string& p : cfg.problems)
            std::cerr << "outpost: " << file << ": " << p << "; that page is never opened\n";
    }
    return cfg;
}

}  // namespace outpost
