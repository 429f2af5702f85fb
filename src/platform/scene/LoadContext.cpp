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
    if (path[0] == '/') return scene.Find(std::string_view(path).substr(1));
    if (refRoot) return path == "." ? refRoot : refRoot->Find(path);
    return scene.Find(path);
}

void LoadContext::Defer(std::function<void(LoadContext&)> f) {
    deferred.push_back([this, f = std::move(f), jp = jsonPath, op = objectPath, fd = field, root = refRoot]() {
        const std::string sj = jsonPath, so = objectPath, sf = field;
        SceneObject* const sr = refRoot;
        jsonPath = jp;
        objectPath = op;
        field = fd;
        refRoot = root;
        f(*this);
        jsonPath = sj;
        objectPath = so;
        field = sf;
        refRoot = sr;
    });
}

}  // namespace outpost
