/*
 * Tracks the place in the file and scene that loading has reached and puts it into each error.
 * Defer stores that place with the work and swaps it in when the work runs, so Fail and
 * ResolvePath behave as they did at the point of deferring. SourceScope shifts the file and path
 * for its lifetime.
 */
#include "platform/scene/LoadContext.h"

#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"

namespace outpost {

std::string LoadContext::Where() const {
    std::string w = file + ": at " + jsonPath;
    if (!objectPath.empty()) w += " (object '" + objectPath + "'";
    if (!field.empty()) w += objectPath.empty() ? " (field '" + field + "'" : ", field '" + field + "'";
    if (!objectPath.empty() || !field.empty()) w += ")";
    return w;
}

void LoadContext::Fail(const std::string& problem) const { throw SceneError(Where() + ": " + problem); }

SceneObject* LoadContext::ResolvePath(const std::string& path) const {
    if (path.empty()) return nullptr;
    // A leading slash means the scene's roots even inside a template.
    if (path[0] == '/') return scene.Find(std::string_view(path).substr(1));
    if (refRoot) return path == "." ? refRoot : refRoot->Find(path);
    return scene.Find(path);
}

void LoadContext::Defer(std::function<void(LoadContext&)> f) {
    // Captures `this`, so the context must stay where it is until the queue has run.
    deferred.push_back([this, f = std::move(f), fl = file, jp = jsonPath, op = objectPath, fd = field,
                        root = refRoot]() {
        const std::string sl = file, sj = jsonPath, so = objectPath, sf = field;
        SceneObject* const sr = refRoot;
        file = fl;
        jsonPath = jp;
        objectPath = op;
        field = fd;
        refRoot = root;
        f(*this);
        file = sl;
        jsonPath = sj;
        objectPath = so;
        field = sf;
        refRoot = sr;
    });
}

SourceScope::SourceScope(LoadContext& ctx, const nlohmann::json& node, const std::string& step)
    : ctx_(ctx), file_(ctx.file), jsonPath_(ctx.jsonPath) {
    // Matches by address, so `node` must be the marked value itself, not a copy.
    const auto it = ctx.origins.find(&node);
    if (it == ctx.origins.end()) {
        ctx.jsonPath += step;
    } else {
        ctx.file = it->second.file;
        ctx.jsonPath = it->second.jsonPath;
    }
}

SourceScope::~SourceScope() {
    ctx_.file = std::move(file_);
    ctx_.jsonPath = std::move(jsonPath_);
}

}  // namespace outpost
