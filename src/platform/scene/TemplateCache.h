#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace outpost {

class World;

struct TemplateData {
    std::string path;  // as named in files, relative to the assets folder
    std::filesystem::path file;
    nlohmann::json root;  // the template's object
    bool checked = false;  // built once to prove it loads
};

// Template files, read and checked once per world and shared by every copy.
class TemplateCache {
public:
    explicit TemplateCache(World& world) : world_(world) {}
    // Throws SceneError for a missing or malformed file.
    const TemplateData& Get(const std::string& path);
    // A template given as text (tests, tools).
    const TemplateData& Put(const std::string& path, const std::string& text);

private:
    World& world_;
    std::map<std::string, std::unique_ptr<TemplateData>> cache_;
};

// Reads JSON with comments, through the asset reader, within the depth limit of every JSON
// file; errors are SceneErrors that name the file.
nlohmann::json ParseJsonFile(const std::filesystem::path& file);
nlohmann::json ParseJsonText(const std::string& text, const std::string& fileName);

}  // namespace outpost
