/*
 * Turns template files or text into parsed JSON kept under the path given, so later requests for
 * that path share one object. Get reads from disk and Put takes text, but both parse through
 * ParseJsonText and refuse a root that is not an object before touching the cache. Template's
 * getters then read straight from the stored root.
 */
#include "platform/scene/TemplateCache.h"

#include "platform/assets/AssetFile.h"
#include "platform/core/JsonFile.h"
#include "platform/scene/AssetRefs.h"
#include "platform/scene/SceneError.h"

namespace outpost {

// Rethrows JsonFileError as SceneError, so callers handle one error type for unreadable and
// malformed files alike.
nlohmann::json ParseJsonText(const std::string& text, const std::string& fileName) {
    try {
        return ParseJson(text, fileName);
    } catch (const JsonFileError& e) {
        throw SceneError(e.what());
    }
}

nlohmann::json ParseJsonFile(const std::filesystem::path& file) {
    std::string text, error;
    if (!ReadAssetFile(file, text, error)) throw SceneError(file.string() + ": " + error);
    return ParseJsonText(text, file.string());
}

const TemplateData& TemplateCache::Get(const std::string& path) {
    auto it = cache_.find(path);
    if (it != cache_.end()) return *it->second;
    // The test is for the substring, so a name like "a..b.json" is refused too. It runs after the
    // lookup, so text stored by Put is found under any path.
    if (path.find("..") != std::string::npos || (!path.empty() && path[0] == '/'))
        throw SceneError("template '" + path + "': template paths stay inside the assets folder");
    auto data = std::make_unique<TemplateData>();
    data->path = path;
    data->file = assetsDir_ / path;
    data->root = ParseJsonFile(data->file);
    if (!data->root.is_object()) throw SceneError(data->file.string() + ": a template file holds one object");
    // Entered only once parsed, so a failed file leaves no entry and the next Get reads it again.
    return *cache_.emplace(path, std::move(data)).first->second;
}

const TemplateData& TemplateCache::Put(const std::string& path, const std::string& text) {
    auto data = std::make_unique<TemplateData>();
    data->path = path;
    data->file = path;
    data->root = ParseJsonText(text, path);
    if (!data->root.is_object()) throw SceneError(path + ": a template file holds one object");
    // Replaces an earlier entry, which ends the life of references to it and starts again with
    // checked false.
    auto& slot = cache_[path];
    slot = std::move(data);
    return *slot;
}

std::string Template::Name() const {
    if (!data) return {};
    const auto name = data->root.find("name");
    return name != data->root.end() && name->is_string() ? name->get<std::string>() : std::string("Object");
}

namespace {

// A checked template holds three numbers wherever it has a vector; anything else reads as zero.
Vec3 RootVector(const TemplateData* data, const char* key) {
    if (!data || !data->root.contains(key)) return Vec3(0);
    const nlohmann::json& v = data->root.at(key);
    if (!v.is_array() || v.size() != 3 || !v[0].is_number() || !v[1].is_number() || !v[2].is_number()) return Vec3(0);
    return Vec3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
}

}  // namespace

Vec3 Template::Position() const { return RootVector(data, "position"); }
Quat Template::Rotation() const { return QuatFromEuler(RootVector(data, "rotation")); }

}  // namespace outpost
