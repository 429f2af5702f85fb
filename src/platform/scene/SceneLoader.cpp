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
// Objects nest at most this deep in one file with the templates it includes; the loader
// and the hierarchy's own walks recurse once per level.
constexpr int kMaxObjectDepth = 64;

const std::set<std::string> kObjectKeys = {"name",     "layer",    "active",   "position",  "rotation",
                                           "scale",    "components", "children", "template", "overrides",
                                           "surviveReload"};

// A value of the expanded object that the including file wrote, by its place in the
// expanded object, and where it was written.
using Marks = std::vector<std::pair<json::json_pointer, LoadContext::Origin>>;

std::string Quoted(const std::string& key) { return json(key).dump(); }

// Index of the child named `name` among the object's children, -1 when none.
long FindChild(const json& obj, const std::string& name) {
    const auto kids = obj.find("children");
    if (kids == obj.end() || !kids->is_array()) return -1;
    for (size_t i = 0; i < kids->size(); ++i) {
        const json& c = (*kids)[i];
        const auto n = c.is_object() ? c.find("name") : c.end();
        if (n != c.end() && n->is_string() && n->get_ref<const std::string&>() == name) return long(i);
    }
    return -1;
}

// The origins of values inside `value`, for its copy at `where`.
void CarryMarks(const json& value, const json::json_pointer& where, const LoadContext& ctx, Marks& marks) {
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            const auto own = ctx.origins.find(&*it);
            if (own != ctx.origins.end()) marks.emplace_back(where / it.key(), own->second);
            CarryMarks(*it, where / it.key(), ctx, marks);
        }
    } else if (value.is_array()) {
        for (size_t i = 0; i < value.size(); ++i) {
            const auto own = ctx.origins.find(&value[i]);
            if (own != ctx.origins.end()) marks.emplace_back(where / i, own->second);
            CarryMarks(value[i], where / i, ctx, marks);
        }
    }
}

// Lays an override object over a template's object: plain keys replace, components merge
// by type (the n-th of a type with "index"), children are appended, and "overrides" reach
// descendants by path. `at` is where `base` sits in the expanded object; every value taken
// from `over` is marked with where the context stands in the including file.
void Overlay(json& base, const json& over, LoadContext& ctx, const json::json_pointer& at, Marks& marks) {
    // A value taken from `over` keeps the place it was written: its own, or, when `over`
    // is itself part of an expanded template (an entry nested in a template), the place the
    // value had there, for it and for everything inside it.
    auto mark = [&](const json::json_pointer& where, const std::string& step, const json& value) {
        const auto own = ctx.origins.find(&value);
        marks.emplace_back(where, own != ctx.origins.end() ? own->second
                                                          : LoadContext::Origin{ctx.file, ctx.jsonPath + step});
        if (!ctx.origins.empty()) CarryMarks(value, where, ctx, marks);
    };
    for (auto it = over.begin(); it != over.end(); ++it) {
        const std::string& key = it.key();
        if (key == "template") continue;
        if (key == "components") {
            PathScope list(ctx, ".components");
            if (!it->is_array()) ctx.Fail("\"components\" must be a list");
            json& comps = base["components"];
            if (!comps.is_array()) comps = json::array();
            for (size_t i = 0; i < it->size(); ++i) {
                PathScope item(ctx, "[" + std::to_string(i) + "]");
                const json& oc = (*it)[i];
                if (!oc.is_object() || !oc.contains("type")) ctx.Fail("a component needs a \"type\"");
                if (!oc["type"].is_string()) {
                    PathScope t(ctx, ".type");
                    ctx.Fail("\"type\" must be a component type name");
                }
                const std::string& type = oc["type"].get_ref<const std::string&>();
                uint64_t index = 0;
                if (oc.contains("index")) {
                    PathScope ix(ctx, ".index");
                    // Unsigned first: a number beyond int64 also reads as a (negative) integer.
                    if (oc["index"].is_number_unsigned()) index = oc["index"].get<uint64_t>();
                    else ctx.Fail("\"index\" must be a whole number from 0 (the n-th " + type + " of the template)");
                }
                uint64_t seen = 0;
                size_t target = comps.size();
                for (size_t k = 0; k < comps.size(); ++k) {
                    const json& bc = comps[k];
                    const auto t = bc.is_object() ? bc.find("type") : bc.end();
                    if (t != bc.end() && t->is_string() && t->get_ref<const std::string&>() == type && seen++ == index) {
                        target = k;
                        break;
                    }
                }
                const json::json_pointer where = at / "components" / target;
                if (target == comps.size()) {
                    comps.push_back(oc);
                    comps.back().erase("index");
                    mark(where, "", oc);
                    continue;
                }
                for (auto f = oc.begin(); f != oc.end(); ++f)
                    if (f.key() != "index") {
                        comps[target][f.key()] = *f;
                        mark(where / f.key(), "." + f.key(), *f);
                    }
            }
        } else if (key == "children") {
            PathScope list(ctx, ".children");
            if (!it->is_array()) ctx.Fail("\"children\" must be a list");
            json& kids = base["children"];
            if (!kids.is_array()) kids = json::array();
            for (size_t i = 0; i < it->size(); ++i) {
                mark(at / "children" / kids.size(), "[" + std::to_string(i) + "]", (*it)[i]);
                kids.push_back((*it)[i]);
            }
        } else if (key == "overrides") {
            PathScope list(ctx, ".overrides");
            if (!it->is_object()) ctx.Fail("\"overrides\" must map child paths to objects");
            for (auto o = it->begin(); o != it->end(); ++o) {
                PathScope item(ctx, "[" + Quoted(o.key()) + "]");
                if (!o->is_object()) ctx.Fail("an override is an object");
                json* node = &base;
                json::json_pointer where = at;
                const std::string& path = o.key();
                size_t start = 0;
                for (;;) {
                    const size_t slash = path.find('/', start);
                    const long child = FindChild(*node, path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
                    if (child < 0) ctx.Fail("override names no child '" + path + "' of the template");
                    where = where / "children" / size_t(child);
                    node = &(*node)["children"][size_t(child)];
                    if (slash == std::string::npos) break;
                    start = slash + 1;
                }
                Overlay(*node, *o, ctx, where, marks);
            }
        } else {
            base[key] = *it;
            mark(at / key, "." + key, *it);
        }
    }
}

// A template entry becomes the template's object with the entry's overrides laid over it;
// `marks` says which of its values the entry wrote. Plain objects are built straight from
// the file's JSON, without copies.
json ExpandTemplate(const json& entry, LoadContext& ctx, const TemplateData*& t, Marks& marks) {
    {
        PathScope s(ctx, ".template");
        if (!entry["template"].is_string()) ctx.Fail("\"template\" must be a file path");
        try {
            t = &ctx.templates.Get(entry["template"].get<std::string>());
        } catch (const SceneError& e) {
            ctx.Fail(e.what());
        }
    }
    json obj = t->root;
    Overlay(obj, entry, ctx, json::json_pointer(), marks);
    return obj;
}

// While a template's expanded object is built: errors name the template's file and its own
// paths, or the including file for what the entry laid over it.
class TemplateScope {
public:
    TemplateScope(LoadContext& ctx, const TemplateData& t, const json& expanded, const Marks& marks)
        : ctx_(ctx), file_(ctx.file), jsonPath_(ctx.jsonPath) {
        for (const auto& [where, origin] : marks)
            if (expanded.contains(where)) {
                const json* node = &expanded.at(where);
                if (ctx.origins.emplace(node, origin).second) added_.push_back(node);
                else ctx.origins[node] = origin;  // a later override of the same value wins
            }
        ctx.file = t.file.string();
        ctx.jsonPath = "$";
    }
    ~TemplateScope() {
        for (const json* node : added_) ctx_.origins.erase(node);
        ctx_.file = std::move(file_);
        ctx_.jsonPath = std::move(jsonPath_);
    }
    TemplateScope(const TemplateScope&) = delete;
    TemplateScope& operator=(const TemplateScope&) = delete;

private:
    LoadContext& ctx_;
    std::string file_;
    std::string jsonPath_;
    std::vector<const json*> added_;
};

void ReadPose(SceneObject& o, const json& obj, LoadContext& ctx) {
    if (obj.contains("position")) {
        SourceScope s(ctx, obj["position"], ".position");
        FieldCodec<Vec3>::Read(obj["position"], o.transform.localPosition, ctx);
        CheckWithin(o.transform.localPosition, -kMaxWorldCoordinate, kMaxWorldCoordinate, ctx);
    }
    if (obj.contains("rotation")) {
        SourceScope s(ctx, obj["rotation"], ".rotation");
        FieldCodec<Quat>::Read(obj["rotation"], o.transform.localRotation, ctx);
    }
    if (obj.contains("scale")) {
        SourceScope s(ctx, obj["scale"], ".scale");
        FieldCodec<Vec3>::Read(obj["scale"], o.transform.localScale, ctx);
        CheckWithin(o.transform.localScale, -kMaxWorldCoordinate, kMaxWorldCoordinate, ctx);
    }
}

// `templateDepth` counts the templates being expanded around this object, `depth` the
// objects above it in this build; a template root is where the references of its copy
// resolve.
SceneObject* Build(const json& obj, SceneObject* parent, LoadContext& ctx, std::vector<SceneObject*>& made,
                   int templateDepth = 0, bool templateRoot = false, int depth = 0) {
    if (!obj.is_object()) ctx.Fail("an object must be a JSON object");
    if (depth >= kMaxObjectDepth)
        ctx.Fail("objects nest deeper than " + std::to_string(kMaxObjectDepth) + " levels, templates included");
    if (obj.contains("template")) {
        if (templateDepth >= kMaxTemplateDepth) ctx.Fail("templates nest too deep (a template includes itself?)");
        const TemplateData* t = nullptr;
        Marks marks;
        const json expanded = ExpandTemplate(obj, ctx, t, marks);
        TemplateScope inTemplate(ctx, *t, expanded, marks);
        return Build(expanded, parent, ctx, made, templateDepth + 1, true, depth);
    }
    for (auto it = obj.begin(); it != obj.end(); ++it)
        if (!kObjectKeys.count(it.key())) {
            SourceScope s(ctx, *it, "." + it.key());
            ctx.Fail("unknown object key '" + it.key() + "'");
        }
    std::string name = "Object";
    if (obj.contains("name")) {
        SourceScope s(ctx, obj["name"], ".name");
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
        SourceScope s(ctx, obj["layer"], ".layer");
        if (!obj["layer"].is_string()) ctx.Fail("\"layer\" must be a layer name");
        const int layer = ctx.scene.LayerIndex(obj["layer"].get<std::string>());
        if (layer < 0) ctx.Fail("unknown layer '" + obj["layer"].get<std::string>() + "'");
        o->layer = layer;
    }
    if (obj.contains("active")) {
        SourceScope s(ctx, obj["active"], ".active");
        bool active = true;
        FieldCodec<bool>::Read(obj["active"], active, ctx);
        o->SetActive(active);
    }
    if (obj.contains("surviveReload")) {
        SourceScope s(ctx, obj["surviveReload"], ".surviveReload");
        bool survive = false;
        FieldCodec<bool>::Read(obj["surviveReload"], survive, ctx);
        if (survive) o->SurviveReloads();
    }
    ReadPose(*o, obj, ctx);

    if (obj.contains("components")) {
        const json& comps = obj["components"];
        SourceScope list(ctx, comps, ".components");
        if (!comps.is_array()) ctx.Fail("\"components\" must be a list");
        for (size_t i = 0; i < comps.size(); ++i) {
            const json& cj = comps[i];
            SourceScope scope(ctx, cj, "[" + std::to_string(i) + "]");
            if (!cj.is_object() || !cj.contains("type") || !cj["type"].is_string())
                ctx.Fail("a component needs a \"type\" name");
            const std::string type = cj["type"].get<std::string>();
            const TypeInfo* info = ctx.types.Find(type);
            if (!info) ctx.Fail("unknown component type '" + type + "'");
            Component* c = o->AddComponent(info->create(), type);
            for (auto f = cj.begin(); f != cj.end(); ++f) {
                if (f.key() == "type") continue;
                SourceScope fs(ctx, *f, "." + f.key());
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
        SourceScope list(ctx, kids, ".children");
        if (!kids.is_array()) ctx.Fail("\"children\" must be a list");
        for (size_t i = 0; i < kids.size(); ++i) {
            SourceScope scope(ctx, kids[i], "[" + std::to_string(i) + "]");
            Build(kids[i], o, ctx, made, templateDepth, false, depth + 1);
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
    json settings = json::object();
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "objects") settings[it.key()] = *it;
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
