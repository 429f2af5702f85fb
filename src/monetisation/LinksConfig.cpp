#include "monetisation/LinksConfig.h"

#include <iostream>

#include <nlohmann/json.hpp>

#include "platform/app/World.h"
#include "platform/assets/AssetFile.h"
#include "platform/core/JsonFile.h"
#include "platform/scene/SceneError.h"
#include "platform/services/Device.h"

namespace outpost {

bool LinksConfig::IsStoreLink(const std::string& url) {
    if (!Device::IsWebAddress(url)) return false;
    const size_t query = url.find('?');
    if (query == std::string::npos) return false;
    const size_t end = url.find('#', query);
    const std::string q = url.substr(query + 1, end == std::string::npos ? std::string::npos : end - query - 1);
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
    cfg.read = true;
    auto problem = [&](const std::string& where, const std::string& what) { cfg.problems.push_back(where + " " + what); };
    std::string text, error;
    if (!ReadAssetFile(file, text, error)) {
        problem("the file", error);
        return cfg;
    }
    nlohmann::json j;
    try {
        j = ParseJson(text, file);
    } catch (const JsonFileError& e) {
        problem("the file", e.byte ? "is not valid JSON (at byte " + std::to_string(e.byte) + ")"
                                   : "nests lists and objects too deep");
        return cfg;
    }
    auto take = [&](const char* key, bool (*valid)(const std::string&), const char* form, std::string& out) {
        const nlohmann::json* node = j.is_object() && j.contains(key) ? &j[key] : nullptr;
        if (!node || !node->is_string() || !valid(node->get<std::string>()))
            problem(std::string("$.") + key, std::string("is missing or not ") + form);
        else
            out = node->get<std::string>();
    };
    take("storeLink", IsStoreLink, "an http(s) address with an \"id\" query key", cfg.storeLink);
    take("privacyPolicy", Device::IsWebAddress, "an http(s) address", cfg.privacyPolicy);
    return cfg;
}

std::string LinksConfig::File(World& world) { return (world.AssetsDir() / "config" / "links.json").string(); }

void LinksConfig::Require(World& world) {
    const std::string file = File(world);
    LinksConfig cfg = Parse(file);
    if (!cfg.problems.empty()) {
        std::string all;
        for (const std::string& p : cfg.problems) all += (all.empty() ? "" : "; ") + p;
        throw SceneError(file + ": " + all);
    }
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
