/*
 * Reads the JSON of scene fields whose handling does not depend on a template parameter: colours,
 * references, templates, events and layer masks. Work happens in two stages. Shape, names and
 * types are checked at once, while anything that must find another object is queued with Defer and
 * runs when the objects of the file exist. Queued steps keep copies of the strings they need but
 * plain addresses of the values they fill, so those values must stay where they are until the
 * queue has run. Fail never returns, so code after a failed check can rely on what was checked.
 */
#include "platform/scene/FieldCodec.h"

#include <sstream>

#include "platform/core/Scene.h"
#include "platform/scene/SceneLoader.h"
#include "platform/scene/TemplateCache.h"
#include "platform/scene/TypeRegistry.h"

namespace outpost::codec {

// Stream formatting drops trailing zeros and keeps six significant digits, so 1000 reads "1000"
// where std::to_string would give "1000.000000".
std::string Number(float v) {
    std::ostringstream out;
    out << v;
    return out.str();
}

using nlohmann::json;

const char* KindOf(const json& j) {
    switch (j.type()) {
        case json::value_t::null: return "null";
        case json::value_t::object: return "an object";
        case json::value_t::array: return "a list";
        case json::value_t::string: return "a string";
        case json::value_t::boolean: return "a boolean";
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
        case json::value_t::number_float: return "a number";
        default: return "something else";
    }
}

void ReadColor(const json& j, Color& out, LoadContext& ctx) {
    if (j.is_string()) {
        // "#rrggbb" or "#rrggbbaa"
        const std::string s = j.get<std::string>();
        // Reads the two digits at `at` as one channel. "#ff8000" gives 255/255 = 1, 128/255 =
        // about 0.502 and 0, with alpha left at 1. The digit check comes before stoi because stoi
        // would take "1g" as 1 and accept a sign or leading space.
        auto hex = [&](size_t at) {
            const std::string h = s.substr(at, 2);
            if (h.size() != 2 || h.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
                ctx.Fail("colour '" + s + "' is not #rrggbb or #rrggbbaa");
            return static_cast<float>(std::stoi(h, nullptr, 16)) / 255.0f;
        };
        // The length is checked first so that s[0] and each substr position below exist.
        if (s.size() != 7 && s.size() != 9) ctx.Fail("colour '" + s + "' is not #rrggbb or #rrggbbaa");
        if (s[0] != '#') ctx.Fail("colour '" + s + "' must start with #");
        out = {hex(1), hex(3), hex(5), s.size() == 9 ? hex(7) : 1.0f};
        return;
    }
    if (!j.is_array() || (j.size() != 3 && j.size() != 4))
        ctx.Fail(std::string("expected a colour [r, g, b(, a)] or \"#rrggbb\", found ") + KindOf(j));
    // Alpha starts at 1, so a list of three channels is opaque.
    float c[4] = {1, 1, 1, 1};
    for (size_t i = 0; i < j.size(); ++i) {
        if (!j[i].is_number()) ctx.Fail("colour channels are numbers in [0, 1]");
        c[i] = j[i].get<float>();
    }
    out = {c[0], c[1], c[2], c[3]};
}

// A reference is a plain path string, or an object with "ref" and an optional "component" that
// narrows the type. `bind` runs at once with a null object for JSON null; otherwise it runs later,
// and only with an object that was found.
void ReadObjectRef(const json& j, LoadContext& ctx,
                   std::function<void(SceneObject*, const std::string&, LoadContext&)> bind) {
    if (j.is_null()) {
        bind(nullptr, {}, ctx);
        return;
    }
    std::string path, type;
    if (j.is_string()) {
        path = j.get<std::string>();
    } else if (j.is_object() && j.contains("ref") && j["ref"].is_string()) {
        for (auto it = j.begin(); it != j.end(); ++it)
            if (it.key() != "ref" && it.key() != "component") ctx.Fail("unknown reference key '" + it.key() + "'");
        path = j["ref"].get<std::string>();
        if (j.contains("component")) {
            if (!j["component"].is_string()) ctx.Fail("\"component\" must be a type name");
            type = j["component"].get<std::string>();
            // The type name needs no objects, so a misspelt one is refused now rather than in the
            // deferred step.
            if (!ctx.types.Find(type)) ctx.Fail("unknown component type '" + type + "'");
        }
    } else {
        ctx.Fail(std::string("expected a reference {\"ref\": path} or null, found ") + KindOf(j));
    }
    // The target may stand further down in the file, so the path is resolved later. Errors must go
    // through `c`, which carries the restored position; `ctx` will have moved on by then.
    ctx.Defer([path, type, bind = std::move(bind)](LoadContext& c) {
        SceneObject* o = c.ResolvePath(path);
        if (!o) c.Fail("no object at path '" + path + "'");
        bind(o, type, c);
    });
}

bool IsInstanceOf(const Component& c, const std::string& typeName, LoadContext& ctx) {
    const TypeInfo* info = ctx.types.Find(typeName);
    if (!info) ctx.Fail("unknown component type '" + typeName + "'");
    return info->isInstance(c);
}

// Any earlier value is dropped first; null and an empty path both leave the template empty, which
// tests false.
void ReadTemplate(const json& j, Template& out, LoadContext& ctx) {
    out = {};
    if (j.is_null() || (j.is_string() && j.get<std::string>().empty())) return;
    if (!j.is_string()) ctx.Fail(std::string("expected a template file path, found ") + KindOf(j));
    out.path = j.get<std::string>();
    // A pointer, because a reference could not be declared here and bound inside the try block.
    const TemplateData* found = nullptr;
    try {
        found = &ctx.templates.Get(out.path);
    } catch (const SceneError& e) {
        // Raised again through Fail so the message also names the field that asked for the
        // template.
        ctx.Fail(e.what());
    }
    const TemplateData& data = *found;
    out.data = &data;
    // The flag is set before the build is queued, not after it. If building the template reads a
    // reference to the same template, directly or through others, the flag is already up and no
    // second build is queued, so a cycle ends.
    if (!data.checked) {
        // Build it once, unseen, so a bad template stops start-up rather than a later spawn.
        const_cast<TemplateData&>(data).checked = true;
        // The closure and out.data both hold the address of the cache's entry, so entries must not
        // move or go away while they are in use.
        ctx.Defer([&data](LoadContext& c) {
            SceneObject* probe = SceneLoader::BuildTemplate(c.scene, data, nullptr);
            c.scene.DestroyImmediate(probe);
        });
    }
}

// Each listener is filled in two steps: names and bound arguments now, the target later. Until the
// target is set it is null, and Event::Invoke passes over that listener.
void ReadEvent(const json& j, Event& out, LoadContext& ctx) {
    out.listeners.clear();
    if (j.is_null()) return;
    if (!j.is_array()) ctx.Fail(std::string("expected a list of listeners, found ") + KindOf(j));
    // Sized once up front, so that index i names the same listener here and in the deferred steps.
    out.listeners.resize(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
        PathScope scope(ctx, "[" + std::to_string(i) + "]");
        const json& l = j[i];
        if (!l.is_object()) ctx.Fail("a listener is {\"target\", \"component\", \"method\", \"args\"}");
        for (auto it = l.begin(); it != l.end(); ++it)
            if (it.key() != "target" && it.key() != "component" && it.key() != "method" && it.key() != "args")
                ctx.Fail("unknown listener key '" + it.key() + "'");
        if (!l.contains("target") || !l["target"].is_string()) ctx.Fail("a listener needs a \"target\" path");
        if (!l.contains("component") || !l["component"].is_string()) ctx.Fail("a listener needs a \"component\"");
        if (!l.contains("method") || !l["method"].is_string()) ctx.Fail("a listener needs a \"method\"");
        Event::Listener& listener = out.listeners[i];
        listener.component = l["component"].get<std::string>();
        listener.method = l["method"].get<std::string>();
        const std::string target = l["target"].get<std::string>();
        Event* event = &out;
        if (listener.component == "SceneObject") {
            // The object itself: show or hide it.
            if (listener.method != "SetActive") ctx.Fail("a SceneObject listener can only call SetActive");
            PathScope args(ctx, ".args");
            // Missing arguments become an empty list, which then fails the size check with the
            // same message as a wrong count.
            const json a = l.contains("args") ? l["args"] : json::array();
            if (!a.is_array() || a.size() != 1 || !a[0].is_boolean()) ctx.Fail("SetActive takes one argument, true or false");
            const bool shown = a[0].get<bool>();
            // Only objectCall is set on this path; Event::Invoke looks at it before `call` and
            // needs no component.
            listener.objectCall = [shown](SceneObject& o) { o.SetActive(shown); };
            ctx.Defer([event, i, target](LoadContext& c) {
                SceneObject* o = c.ResolvePath(target);
                if (!o) c.Fail("no object at path '" + target + "'");
                event->listeners[i].target = o;
            });
            continue;
        }
        const TypeInfo* info = ctx.types.Find(listener.component);
        if (!info) ctx.Fail("unknown component type '" + listener.component + "'");
        const MethodInfo* method = info->FindMethod(listener.method);
        if (!method) ctx.Fail("unknown operation '" + listener.method + "' of " + listener.component);
        {
            // The inner block takes ".args" off the path again before Defer records the position,
            // so a missing target is reported at the listener. Binding reads the arguments into
            // typed values now, so a wrong count or type stops the load instead of the first call.
            PathScope args(ctx, ".args");
            listener.call = method->bind(l.contains("args") ? l["args"] : json::array(), ctx);
        }
        ctx.Defer([event, i, target, info](LoadContext& c) {
            SceneObject* o = c.ResolvePath(target);
            if (!o) c.Fail("no object at path '" + target + "'");
            // Event::Invoke silently skips a listener whose component it cannot find, so a wrong
            // target has to be caught here.
            bool has = false;
            for (auto& comp : o->Components()) has = has || info->isInstance(*comp);
            if (!has) c.Fail("object '" + o->Path() + "' has no " + info->name);
            event->listeners[i].target = o;
        });
    }
}

// The caller owns the listener list and its type is unknown here, so it is reached through two
// callbacks. `resize` runs first, exactly once, with 0 for null; `bind` runs later, once per
// listener, and only with a target that has the component.
void ReadValueEvent(const json& j, const std::type_info& argType, LoadContext& ctx,
                    std::function<void(size_t)> resize,
                    std::function<void(size_t, ValueListener, SceneObject*)> bind) {
    if (j.is_null()) return resize(0);
    if (!j.is_array()) ctx.Fail(std::string("expected a list of listeners, found ") + KindOf(j));
    resize(j.size());
    for (size_t i = 0; i < j.size(); ++i) {
        PathScope scope(ctx, "[" + std::to_string(i) + "]");
        const json& l = j[i];
        if (!l.is_object() || !l.contains("target") || !l["target"].is_string() || !l.contains("component") ||
            !l["component"].is_string() || !l.contains("method") || !l["method"].is_string())
            ctx.Fail("a listener is {\"target\", \"component\", \"method\"}");
        for (auto it = l.begin(); it != l.end(); ++it)
            if (it.key() != "target" && it.key() != "component" && it.key() != "method")
                ctx.Fail("unknown listener key '" + it.key() + "' (this event hands its own value)");
        ValueListener v{l["component"].get<std::string>(), l["method"].get<std::string>(), nullptr};
        const TypeInfo* info = ctx.types.Find(v.component);
        if (!info) ctx.Fail("unknown component type '" + v.component + "'");
        const MethodInfo* method = info->FindMethod(v.method);
        if (!method) ctx.Fail("unknown operation '" + v.method + "' of " + v.component);
        // The types must match exactly, with no conversion, because callWithArg casts the untyped
        // pointer straight to the operation's argument type. A Vec2 event accepts an operation
        // taking const Vec2&, since references and const are stripped, but refuses one taking a
        // float.
        if (method->arity != 1 || !method->argType || *method->argType != argType)
            ctx.Fail("operation '" + v.method + "' of " + v.component + " does not take this event's value");
        v.call = method->callWithArg;
        const std::string target = l["target"].get<std::string>();
        // `bind` is copied, not moved, because the following listeners need it too.
        ctx.Defer([i, target, info, v, bind](LoadContext& c) {
            SceneObject* o = c.ResolvePath(target);
            if (!o) c.Fail("no object at path '" + target + "'");
            bool has = false;
            for (auto& comp : o->Components()) has = has || info->isInstance(*comp);
            if (!has) c.Fail("object '" + o->Path() + "' has no " + info->name);
            bind(i, v, o);
        });
    }
}

// Layers 0 and 3 give 1 | 8 = 9. A repeated name changes nothing, and an empty list leaves a mask
// with no layers.
void ReadLayerMask(const json& j, LayerMask& out, LoadContext& ctx) {
    out.bits = 0;
    if (j.is_string() && j.get<std::string>() == "Everything") {
        out = LayerMask::All();
        return;
    }
    if (!j.is_array()) ctx.Fail(std::string("expected a list of layer names, found ") + KindOf(j));
    for (const json& n : j) {
        if (!n.is_string()) ctx.Fail("layer masks list layer names");
        const int layer = ctx.scene.LayerIndex(n.get<std::string>());
        if (layer < 0) ctx.Fail("unknown layer '" + n.get<std::string>() + "'");
        out.bits |= 1u << layer;
    }
}

}  // namespace outpost::codec
