#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace outpost {

struct TemplateData {
    std::string path;  // as named in files, relative to the assets folder
    std::filesystem::path file;
    nlohmann::json root;  // the template's object
    bool checked = false;  // built once to prove it loads
};

// Template files, read and checked once per world and shared by every copy.
class TemplateCache {
public:
    // Template paths are relative to `assetsDir`.
    explicit TemplateCache(std::filesystem::path assetsDir) : assetsDir_(std::move(assetsDir)) {}
    // Throws SceneError for a missing or malformed file.
    const TemplateData& Get(const std::string& path);
    // A template given as text (tests, tools).
    const TemplateData& Put(const std::string& path, const std::string& text);

private:
    std::filesystem::path assetsDir_;
    std::map<std::string, std::unique_ptr<TemplateData>> cache_;
};

// Reads JSON with comments, through the asset reader, within the depth limit of every JSON
// file; errors are SceneErrors that name the file.
nlohmann::json ParseJsonFile(const std::filesystem::path& file);
nlohmann::json ParseJsonText(const std::string& text, const std::string& fileName);

}  // namespace outpost
