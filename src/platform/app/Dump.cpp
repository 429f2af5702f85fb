/*
 * Turns a world into one JSON document for tests and scripts. DumpWorld gathers the clock,
 * settings, objects and preferences, walking the scene tree down from its roots, and then goes
 * over the finished document once to spell the numbers JSON cannot hold. WriteDump makes text of
 * that document for the output file, while PrintTexts asks the scene directly and does not use the
 * dump.
 */
#include "platform/app/Dump.h"

#include <cmath>
#include <iostream>
#include <limits>
#include <stdexcept>

#include "platform/app/World.h"
#include "platform/core/Component.h"
#include "platform/core/Excerpt.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/Scene.h"
#include "platform/ui/Text.h"

namespace outpost {

namespace {

// Writes a parent before its children, each as its own entry of one flat list: a root A with a
// child B and then a root C come out as A, A/B, C. The components all write into the same j, so
// they share its keys with the ones set here.
void DumpObject(const SceneObject& o, nlohmann::json& list) {
    nlohmann::json j;
    j["path"] = o.Path();
    j["activeSelf"] = o.ActiveSelf();
    j["active"] = o.ActiveInHierarchy();
    const Vec3 p = o.transform.Position();
    j["position"] = {p.x, p.y, p.z};
    for (auto& c : o.Components()) c->DumpState(j);
    list.push_back(std::move(j));
    for (SceneObject* child : o.Children()) DumpObject(*child, list);
}

// JSON has no number for infinity or NaN (the library would write null); they are written as
// the strings "Infinity", "-Infinity" and "NaN", which DumpedNumber reads back.
void SpellNonFinite(nlohmann::json& j) {
    if (j.is_number_float()) {
        const double v = j.get<double>();
        if (std::isnan(v))
            j = "NaN";
        else if (std::isinf(v))
            j = v > 0 ? "Infinity" : "-Infinity";
    } else if (j.is_structured()) {
        for (auto& item : j) SpellNonFinite(item);
    }
}

}  // namespace

double DumpedNumber(const nlohmann::json& v) {
    if (v.is_number()) return v.get<double>();
    // Comparing with a text is false for any json value that is not a string, so null, lists and
    // objects fall through to the throw.
    if (v == "Infinity") return std::numeric_limits<double>::infinity();
    if (v == "-Infinity") return -std::numeric_limits<double>::infinity();
    if (v == "NaN") return std::numeric_limits<double>::quiet_NaN();
    throw std::invalid_argument("not a number of a dump: " +
                                Excerpt(v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)));
}

nlohmann::json DumpWorld(World& world) {
    nlohmann::json d;
    Scene& scene = world.scene();
    d["time"] = scene.time.time;
    d["unscaledTime"] = scene.time.unscaledTime;
    d["frame"] = scene.time.frameCount;
    d["settings"] = {{"timeScale", scene.time.timeScale},
                     {"targetFrameRate", world.settings.targetFrameRate},
                     {"vSyncCount", world.settings.vSyncCount}};
    nlohmann::json objects = nlohmann::json::array();
    for (SceneObject* root : scene.Roots()) DumpObject(*root, objects);
    d["objects"] = std::move(objects);
    nlohmann::json prefs = nlohmann::json::object();
    for (const auto& [key, v] : world.prefs.All()) {
        if (v.type == Prefs::Type::Int)
            prefs[key] = {{"type", "int"}, {"value", v.i}};
        else
            prefs[key] = {{"type", "float"}, {"value", v.f}};
    }
    d["prefs"] = std::move(prefs);
    // Has to come last: a part added after this pass would keep its infinities and be written as
    // null.
    SpellNonFinite(d);
    return d;
}

bool WriteDump(World& world, const std::filesystem::path& file) {
    // A key read from a damaged store need not be UTF-8; the dump shows it with U+FFFD
    // rather than failing the whole run.
    const std::string text = DumpWorld(world).dump(1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
    std::string error;
    if (!WriteOutputFile(file, text, error)) {
        std::cerr << "outpost: cannot write the dump to '" << Excerpt(file.string()) << "': it " << error << "\n";
        return false;
    }
    return true;
}

void PrintTexts(World& world, const std::vector<std::string>& paths, std::ostream& out) {
    for (const std::string& path : paths) {
        // An object that is not found and one without a Text give the same placeholder, so the
        // output has an entry for each path, in the order asked.
        SceneObject* o = world.scene().Find(path);
        Text* t = o ? o->GetComponent<Text>() : nullptr;
        out << path << ": " << (t ? t->text : std::string("(no text there)")) << "\n";
    }
}

}  // namespace outpost
