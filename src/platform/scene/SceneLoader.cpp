#include "platform/scene/SceneLoader.h"

#include <map>
#include <set>

#include "platform/core/AppContext.h"
#include "platform/core/Component.h"
#include "platform/core/Scene.h"
#include "platform/scene/LoadContext.h"
#include "platform/scene/TemplateCache.h"
#include "platform/scene/TypeRegistry.h"

namespace outpost {

using nlohmann::json;

namespace {

constexpr int kMaxTemplateDepth = 16;

const std::set<std::string> kObjectKeys = {"name",     "layer",    "active",   "position",  "rotation",
                                           "scale",    "components", "children", "template", "overrides",
                                           "surviveReload"};

// Lays an override object over a template's object: plain keys replace, components merge
// by type (the n-th of a type with "index"), children are appended, and "overrides" reach
// descendants by path.
void Overlay(json& base, const json& over, LoadContext& ctx);

json* FindChild(json& obj, const std::string& name) {
    if (!obj.contains("children")) return nullptr;
    for (json& c : obj["children"])
        if (c.value("name", std::string()) == name) return &c;
    return nullptr;
}


void Overlay(json& base, const json& over, LoadContext& ctx) {
    for (auto it = over.begin(); it != over.end(); ++it) {
        const std::string& key = it.key();
        if (key == "template") continue;
        if (key == "components") {
            if (!it->is_array()) ctx.Fail("\"components\" must be a list");
            json& comps = base["components"];
            if (!comps.is_array()) comps = json::array();
            for (const json& oc : *it) {
                if (!oc.is_object() || !oc.contains("type")) ctx.Fail("a component needs a \"type\"");
                const std::string type = oc["type"].get<std::string>();
                const int index = oc.value("index", 0);
                int seen = 0;
                json* target = nullptr;
                for (json& bc : comps)
                    if (bc.value("type", std::string()) == type && seen++ == index) {
                        target = &bc;
                        break;
                    }
                if (!target) {
                    comps.push_back(oc);
                    comps.back().erase("index");
                    continue;
                }
                for (auto f = oc.begin(); f != oc.end(); ++f)
                    if (f.key() != "index") (*target)[f.key()] = *f;
            }
        } else if (key == "children") {
            if (!it->is_array()) ctx.Fail("\"children\" must be a list");
            json& kids = base["children"];
            if (!kids.is_array()) kids = json::array();
            for (const json& c : *it) kids.push_back(c);
        } else if (key == "overrides") {
            if (!it->is_object()) ctx.Fail("\"overrides\" must map child paths to objects");
            for (auto o = it->begin(); o != it->end(); ++o) {
                json* at = &base;
                std::string path = o.key();
                size_t start = 0;
                while (at && start <= path.size()) {
                    const size_t slash = path.find('/', start);
                    const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
                    at = FindChild(*at, part);
                    if (slash == std::string::npos) break;
                    start = slash + 1;
                }
                if (!at) ctx.Fail("override names no child '" + path + "' of the template");
                Overlay(*at, *o, ctx);
            }
        } else {
            base[key] = *it;
        }
    }
}

// A template entry becomes the template's object with the entry's overrides laid over it.
// Plain objects are built straight from the file's JSON, without copies.
json ExpandTemplate(const json& entry, LoadContext& ctx) {
    if (!entry["template"].is_string()) ctx.Fail("\"template\" must be a file path");
    const TemplateData* t = nullptr;
    try {
        t = &ctx.templates.Get(entry["template"].get<std::string>());
    } catch (const SceneError& e) {
        ctx.Fail(e.what());
    }
    json obj = t->root;
    Overlay(obj, entry, ctx);
    return obj;
}

void ReadPose(SceneObject& o, const json& obj, LoadContext& ctx) {
    if (obj.contains("position")) {
        PathScope s(ctx, ".position");
        FieldCodec<Vec3>::Read(obj["position"], o.transform.localPosition, ctx);
    }
    if (obj.contains("rotation")) {
        PathScope s(ctx, ".rotation");
        FieldCodec<Quat>::Read(obj["rotation"], o.transform.localRotation, ctx);
    }
    if (obj.contains("scale")) {
        PathScope s(ctx, ".scale");
        FieldCodec<Vec3>::Read(obj["scale"], o.transform.localScale, ctx);
    }
}

// `templateDepth` counts the templates being expanded around this object; a template root
// is where the references of its copy resolve.
SceneObject* Build(const json& obj, SceneObject* parent, LoadContext& ctx, std::vector<SceneObject*>& made,
                   int templateDepth = 0, bool templateRoot = false) {
    if (!obj.is_object()) ctx.Fail("an object must be a JSON object");
    if (obj.contains("template")) {
        if (templateDepth >= kMaxTemplateDepth) ctx.Fail("templates nest too deep (a template includes itself?)");
        return Build(ExpandTemplate(obj, ctx), parent, ctx, made, templateDepth + 1, true);
    }
    for (auto it = obj.begin(); it != obj.end(); ++it)
        if (!kObjectKeys.count(it.key())) {
            PathScope s(ctx, "." + it.key());
            ctx.Fail("unknown object key '" + it.key() + "'");
        }
    std::string name = "Object";
    if (obj.contains("name")) {
        PathScope s(ctx, ".name");
        FieldCodec<std::string>::Read(obj["name"], name, ctx);
    }
    SceneObject* o = ctx.scene.CreateObject(name, parent);
    made.push_back(o);
    const std::string savedObject = ctx.objectPath;
    SceneObject* const savedRoot = ctx.refRoot;
    ctx.objectPath = o->Path();
    if (templateRoot) ctx.refRoot = o;
    ctx.field.clear();

    if (obj.contains("layer")) {
        PathScope s(ctx, ".layer");
        if (!obj["layer"].is_string()) ctx.Fail("\"layer\" must be a layer name");
        const int layer = ctx.scene.LayerIndex(obj["layer"].get<std::string>());
        if (layer < 0) ctx.Fail("unknown layer '" + obj["layer"].get<std::string>() + "'");
        o->layer = layer;
    }
    if (obj.contains("active")) {
        PathScope s(ctx, ".active");
        bool active = true;
        FieldCodec<bool>::Read(obj["active"], active, ctx);
        o->SetActive(active);
    }
    if (obj.contains("surviveReload")) {
        PathScope s(ctx, ".surviveReload");
        bool survive = false;
        FieldCodec<bool>::Read(obj["surviveReload"], survive, ctx);
        if (survive) o->SurviveReloads();
    }
    ReadPose(*o, obj, ctx);

    if (obj.contains("components")) {
        const json& comps = obj["components"];
        if (!comps.is_array()) ctx.Fail("\"components\" must be a list");
        for (size_t i = 0; i < comps.size(); ++i) {
            PathScope scope(ctx, ".components[" + std::to_string(i) + "]");
            const json& cj = comps[i];
            if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
                ctx.Fail("a component needs a \"type\" name");
            const std::string type = cj["type"].get<std::string>();
            const TypeInfo* info = ctx.types.Find(type);
            if (!info) ctx.Fail("unknown component type '" + type + "'");
            Component* c = o->AddComponent(info->create(), type);
            for (auto f = cj.begin(); f != cj.end(); ++f) {
                if (f.key() == "type") continue;
                PathScope fs(ctx, "." + f.key());
                ctx.field = type + "." + f.key();
                if (f.key() == "enabled") {
                    bool enabled = true;
                    FieldCodec<bool>::Read(*f, enabled, ctx);
                    c->SetEnabled(enabled);
                    continue;
                }
                const FieldInfo* field = info->FindField(f.key());
                if (!field) ctx.Fail("unknown field '" + f.key() + "' of " + type);
                field->read(*c, *f, ctx);
            }
            ctx.field.clear();
        }
    }
    if (obj.contains("children")) {
        const json& kids = obj["children"];
        if (!kids.is_array()) ctx.Fail("\"children\" must be a list");
        for (size_t i = 0; i < kids.size(); ++i) {
            PathScope scope(ctx, ".children[" + std::to_string(i) + "]");
            Build(kids[i], o, ctx, made, templateDepth);
        }
    }
    ctx.objectPath = savedObject;
    ctx.refRoot = savedRoot;
    return o;
}

void RunDeferred(LoadContext& ctx) {
    // Deferred work may defer more (a template checked while binding).
    while (!ctx.deferred.empty()) {
        auto work = std::move(ctx.deferred);
        ctx.deferred.clear();
        for (auto& f : work) f();
    }
}

// Names that key saved progress must be unique among objects of the same kind.
void CheckSavedNames(const std::vector<SceneObject*>& made, LoadContext& ctx) {
    std::map<std::string, std::map<std::string, std::string>> seen;  // type -> name -> path
    for (SceneObject* o : made)
        for (auto& c : o->Components()) {
            const TypeInfo* info = ctx.types.Find(c->TypeName());
            if (!info || !info->keysSavedState) continue;
            auto [it, fresh] = seen[info->name].emplace(o->name, o->Path());
            if (!fresh) {
                ctx.objectPath = o->Path();
                ctx.field = info->name;
                ctx.Fail("the name '" + o->name + "' keys saved progress and is already used by '" + it->second +
                         "'; give every " + info->name + " object its own name");
            }
        }
}

void Discard(Scene& scene, std::vector<SceneObject*>& made) {
    // Never brought up, so no hooks run; children go with their roots. The roots are picked
    // before any is destroyed: a destroyed root frees its children, which are still listed.
    std::vector<SceneObject*> roots;
    for (SceneObject* o : made)
        if (!o->Parent() || std::find(made.begin(), made.end(), o->Parent()) == made.end()) roots.push_back(o);
    made.clear();
    for (SceneObject* r : roots) scene.DestroyImmediate(r);
}

}  // namespace

std::vector<SceneObject*> SceneLoader::LoadScene(Scene& scene, const json& doc, const std::string& file) {
    LoadContext ctx{scene, scene.app().Get<TypeRegistry>(), scene.app().Get<TemplateCache>(), file};
    if (!doc.is_object()) ctx.Fail("a scene file is an object with \"objects\"");
    json settings = doc;
    settings.erase("objects");
    if (doc.contains("layers")) {
        PathScope s(ctx, ".layers");
        std::vector<std::string> layers;
        FieldCodec<std::vector<std::string>>::Read(doc["layers"], layers, ctx);
        if (layers.size() > 32) ctx.Fail("at most 32 layers");
        scene.SetLayers(layers);
    }
    scene.SetSettings(std::move(settings));
    if (!doc.contains("objects") || !doc["objects"].is_array()) ctx.Fail("a scene file needs an \"objects\" list");

    std::vector<SceneObject*> made;
    std::vector<SceneObject*> roots;
    try {
        const json& objects = doc["objects"];
        for (size_t i = 0; i < objects.size(); ++i) {
            PathScope scope(ctx, ".objects[" + std::to_string(i) + "]");
            roots.push_back(Build(objects[i], nullptr, ctx, made));
        }
        RunDeferred(ctx);
        CheckSavedNames(made, ctx);
    } catch (...) {
        Discard(scene, made);
        throw;
    }
    return roots;
}

SceneObject* SceneLoader::BuildTemplate(Scene& scene, const TemplateData& tmpl, SceneObject* parent) {
    LoadContext ctx{scene, scene.app().Get<TypeRegistry>(), scene.app().Get<TemplateCache>(), tmpl.file.string()};
    std::vector<SceneObject*> made;
    SceneObject* root = nullptr;
    try {
        root = Build(tmpl.root, parent, ctx, made, 1, true);
        RunDeferred(ctx);
    } catch (...) {
        Discard(scene, made);
        throw;
    }
    return root;
}

}  // namespace outpost
