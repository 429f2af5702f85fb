#include "platform/app/ScriptPlayer.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/core/Scene.h"
#include "platform/app/World.h"

namespace outpost {

namespace {

const char* const kKinds[] = {"pointer", "click", "key", "focus", "background", "ad", "dump", "quit"};

void Check(const nlohmann::json& e, const std::string& where) {
    auto fail = [&](const std::string& what) { throw std::runtime_error(where + ": " + what); };
    if (!e.is_object()) fail("each line is a JSON object");
    if (!e.contains("t") || !e["t"].is_number() || !std::isfinite(e["t"].get<double>()) || e["t"].get<double>() < 0)
        fail("\"t\" must be a time in seconds, 0 or more");
    int kinds = 0;
    for (const char* k : kKinds) kinds += e.contains(k) ? 1 : 0;
    if (kinds != 1) fail("give exactly one of pointer, click, key, focus, background, ad, dump, quit");
    if (e.contains("pointer")) {
        const auto& p = e["pointer"];
        if (!p.is_string() || (p != "down" && p != "drag" && p != "up")) fail("\"pointer\" is down, drag or up");
        if (p != "up" && (!e.contains("x") || !e.contains("y") || !e["x"].is_number() || !e["y"].is_number()))
            fail("pointer down and drag need \"x\" and \"y\"");
        // an up may give its place too, but then all of it
        if ((e.contains("x") || e.contains("y")) &&
            (!e.contains("x") || !e.contains("y") || !e["x"].is_number() || !e["y"].is_number()))
            fail("a pointer place is \"x\" and \"y\", both numbers");
    }
    if (e.contains("click") && !e["click"].is_string()) fail("\"click\" is an object path");
    if (e.contains("key")) {
        if (!e["key"].is_string()) fail("\"key\" is a key name");
        if (!e.contains("down") || !e["down"].is_boolean()) fail("a key event needs \"down\": true or false");
    }
    for (const char* k : {"focus", "background", "quit"})
        if (e.contains(k) && !e[k].is_boolean()) fail(std::string("\"") + k + "\" is true or false");
    if (e.contains("ad") && !e["ad"].is_string()) fail("\"ad\" is reward, close, click or fail");
    if (e.contains("dump") && !e["dump"].is_string()) fail("\"dump\" is a file path");
}

}  // namespace

ScriptPlayer ScriptPlayer::FromText(const std::string& text, const std::string& name) {
    ScriptPlayer s;
    std::istringstream in(text);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
        ++n;
        const auto first = line.find_first_not_of(" \t\r");
        if (first == std::string::npos || line.compare(first, 2, "//") == 0) continue;
        const std::string where = name + ":" + std::to_string(n);
        nlohmann::json e;
        try {
            e = nlohmann::json::parse(line);
        } catch (const nlohmann::json::exception& err) {  // also a number too large for a double
            throw std::runtime_error(where + ": not valid JSON: " + err.what());
        }
        Check(e, where);
        s.events_.push_back({e["t"].get<double>(), std::move(e), n});
    }
    std::stable_sort(s.events_.begin(), s.events_.end(), [](const Event& a, const Event& b) { return a.t < b.t; });
    return s;
}

ScriptPlayer ScriptPlayer::FromFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw std::runtime_error(file.string() + ": cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return FromText(text.str(), file.string());
}

void ScriptPlayer::Feed(World& world, Scene& scene, double now) {
    while (next_ < events_.size() && events_[next_].t <= now + 1e-9 && !quit_) {
        const nlohmann::json& e = events_[next_++].body;
        Input& in = scene.input;
        if (e.contains("pointer")) {
            const std::string kind = e["pointer"];
            PointerEvent p;
            p.kind = kind == "down" ? PointerEvent::Kind::Down : kind == "drag" ? PointerEvent::Kind::Drag : PointerEvent::Kind::Up;
            p.position = e.contains("x") ? Vec2(e["x"].get<float>(), e["y"].get<float>()) : in.pointerPosition;
            in.pointerPosition = p.position;
            in.pointerHeld = p.kind != PointerEvent::Kind::Up;
            in.pointerEvents.push_back(p);
        } else if (e.contains("click")) {
            in.clicks.push_back(e["click"].get<std::string>());
        } else if (e.contains("key")) {
            if (e["down"].get<bool>())
                in.keysDown.insert(e["key"].get<std::string>());
            else
                in.keysDown.erase(e["key"].get<std::string>());
        } else if (e.contains("focus")) {
            scene.BroadcastFocus(e["focus"].get<bool>());
        } else if (e.contains("background")) {
            scene.BroadcastBackground(e["background"].get<bool>());
        } else if (e.contains("ad")) {
            auto& handlers = world.AppState<ScriptHooks>().handlers;
            if (auto it = handlers.find("ad"); it != handlers.end()) it->second.Emit(e);
        } else if (e.contains("dump")) {
            onDump.Emit(e["dump"].get<std::string>());
        } else if (e.contains("quit")) {
            quit_ = e["quit"].get<bool>();
        }
    }
}

}  // namespace outpost
