#pragma once

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/scene/SceneError.h"

namespace outpost {

class Scene;
class SceneObject;
class TemplateCache;
class TypeRegistry;

// Where the loader stands while it reads a file; every error is raised through Fail() so it
// says exactly where the problem is.
struct LoadContext {
    Scene& scene;
    TypeRegistry& types;
    TemplateCache& templates;
    std::string file;
    std::string jsonPath = "$";
    std::string objectPath;
    std::string field;
    // Root that reference paths of a template resolve against ("." is the root itself);
    // null in a scene file, where paths start at the scene's roots.
    SceneObject* refRoot = nullptr;
    // Work that needs every object of the file to exist (references, event bindings).
    std::vector<std::function<void()>> deferred;
    // Where the values laid over a template's object were written: an entry's overrides sit
    // in the including file, the rest of the expanded object in the template's own file.
    struct Origin {
        std::string file;
        std::string jsonPath;
    };
    std::unordered_map<const nlohmann::json*, Origin> origins;

    [[noreturn]] void Fail(const std::string& problem) const;
    std::string Where() const;
    SceneObject* ResolvePath(const std::string& path) const;

    // Runs `f` later with this context's position restored, so deferred errors still point
    // at the right place.
    void Defer(std::function<void(LoadContext&)> f);
};

// Steps into `node` (at `step` below the current value) for as long as it lives: the JSON
// path grows by the step, or, for a value laid over a template, becomes the file and path
// where that value was written.
class SourceScope {
public:
    SourceScope(LoadContext& ctx, const nlohmann::json& node, const std::string& step);
    ~SourceScope();
    SourceScope(const SourceScope&) = delete;
    SourceScope& operator=(const SourceScope&) = delete;

private:
    LoadContext& ctx_;
    std::string file_;
    std::string jsonPath_;
};

// Keeps the JSON path and field of a context while the loader descends.
class PathScope {
public:
    PathScope(LoadContext& ctx, const std::string& step) : ctx_(ctx), saved_(ctx.jsonPath) { ctx.jsonPath += step; }
    ~PathScope() { ctx_.jsonPath = saved_; }
    PathScope(const PathScope&) = delete;
    PathScope& operator=(const PathScope&) = delete;

private:
    LoadContext& ctx_;
    std::string saved_;
};

}  // namespace outpost
