#pragma once

// The bodies of the fuzz targets. libFuzzer drives them from tests/fuzz/fuzz_*.cpp; the test
// suite replays the corpus seeds and every input that once broke one of them
// (tests/reliability/fuzz_regression_test.cpp). A target fails by letting an exception other
// than the one the code under test documents escape, by a sanitizer report, or by FuzzFailure
// when a property of the round trip does not hold.

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "game/GameTypes.h"
#include "platform/app/Dump.h"
#include "platform/app/ScriptPlayer.h"
#include "platform/core/Scene.h"
#include "platform/app/World.h"
#include "platform/scene/AssetRefs.h"
#include "platform/app/EngineTypes.h"
#include "platform/scene/SceneError.h"
#include "platform/scene/TemplateCache.h"
#include "platform/services/Prefs.h"

namespace outpost::fuzz {

struct FuzzFailure : std::logic_error {
    using std::logic_error::logic_error;
};

inline void Require(bool ok, const std::string& what) {
    if (!ok) throw FuzzFailure(what);
}

inline std::unique_ptr<World> HeadlessWorld() {
    WorldOptions o;
    o.assetsDir = OUTPOST_ASSETS;
    auto w = std::make_unique<World>(o);  // the store stays in memory
    RegisterEngineTypes(*w);
    RegisterGameTypes(*w);
    return w;
}

// Scene and template files: the first byte says which, the rest is the file. A bad file
// must be a SceneError and leave a scene that still runs.
inline void SceneLoader(const uint8_t* data, size_t size) {
    if (size == 0) return;
    const bool asTemplate = data[0] & 1;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    auto world = HeadlessWorld();
    Scene& scene = world->scene();
    bool loaded = false;
    try {
        if (asTemplate) {
            scene.LoadFromString(R"({ "objects": [ { "name": "Holder" } ] })", "holder.json");
            const TemplateData& t = world->templates.Put("templates/fuzz.json", text);
            Template tmpl{"templates/fuzz.json", &t};
            scene.Instantiate(tmpl, Vec3(1, 0, 2), Quat(1, 0, 0, 0), scene.Find("Holder"));
            scene.Instantiate(tmpl, nullptr);
        } else {
            scene.LoadFromString(text, "fuzz.json");
        }
        loaded = true;
    } catch (const SceneError& e) {
        Require(std::strlen(e.what()) > 0, "an empty error");
    }
    for (int i = 0; i < 3; ++i) scene.Frame(1.0f / 60.0f);
    if (!loaded) return;  // a bad scene stops the start-up; there is nothing to restart
    scene.ReloadNow();   // the level restarts
    scene.Frame(1.0f / 60.0f);
}

// Scripts: a bad script is a runtime_error naming the line; a good one plays into a scene.
inline void Script(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    ScriptPlayer script;
    try {
        script = ScriptPlayer::FromText(text, "fuzz.jsonl");
    } catch (const std::runtime_error& e) {
        Require(std::string(e.what()).rfind("fuzz.jsonl:", 0) == 0, std::string("error without its place: ") + e.what());
        return;
    }
    auto world = HeadlessWorld();
    Scene& scene = world->scene();
    scene.LoadFromString(R"({ "objects": [ { "name": "Canvas", "children": [ { "name": "Button" } ] } ] })",
                         "script.json");
    int dumps = 0;
    script.onDump.Connect([&dumps](const std::filesystem::path&) { ++dumps; });  // counted, not written
    double now = 0;
    for (int i = 0; i < 5 && !script.QuitRequested(); ++i, now += 0.5) {
        script.Feed(*world, scene, now);
        scene.Frame(1.0f / 60.0f);
    }
    script.Feed(*world, scene, std::numeric_limits<double>::max());
    Require(script.Done() || script.QuitRequested(), "events left after the end of time");
}

// The dump: a store and object names made from the bytes, dumped to text and read back.
// Every key and value must come back exactly (floats as the float they were, infinities and
// NaN included); a text the JSON cannot hold as it is (not UTF-8) must still give a dump, not
// an exception.
inline void DumpRoundTrip(const uint8_t* data, size_t size) {
    auto world = HeadlessWorld();
    Scene& scene = world->scene();
    Prefs& prefs = world->prefs;
    size_t at = 0;
    auto take = [&](size_t n) {
        std::string s(reinterpret_cast<const char*>(data) + at, std::min(n, size - at));
        at += s.size();
        return s;
    };
    while (at < size) {
        const uint8_t head = data[at++];
        const std::string name = take(head >> 3);
        uint32_t bits = 0;
        const std::string raw = take(4);
        std::memcpy(&bits, raw.data(), raw.size());
        switch (head & 3) {
            case 0: prefs.SetInt(name, static_cast<int32_t>(bits)); break;
            case 1: {
                float f;
                std::memcpy(&f, &bits, sizeof f);
                prefs.SetFloat(name, f);
                break;
            }
            default: scene.CreateObject(name); break;
        }
    }
    const nlohmann::json dump = DumpWorld(*world);
    std::string text;
    try {
        text = dump.dump(1);
    } catch (const nlohmann::json::type_error&) {
        // not UTF-8: the file written by WriteDump must still come out
        const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                           ("outpost-fuzz-dump-" + std::to_string(::getpid()) + ".json");
        Require(WriteDump(*world, file), "the dump of a store with a non-UTF-8 key was not written");
        std::filesystem::remove(file);
        return;
    }
    const nlohmann::json back = nlohmann::json::parse(text);
    Require(back["prefs"].size() == prefs.All().size(), "keys lost in the dump");
    for (const auto& [key, v] : prefs.All()) {
        const nlohmann::json& e = back["prefs"][key];
        if (v.type == Prefs::Type::Int) {
            Require(e["type"] == "int" && e["value"].get<int64_t>() == v.i, "int changed in the dump: " + key);
        } else {
            Require(e["type"] == "float", "a float lost its type in the dump: " + key);
            const float read = static_cast<float>(DumpedNumber(e["value"]));
            Require(read == v.f || (std::isnan(read) && std::isnan(v.f)), "float changed in the dump: " + key);
        }
    }
}

// A store file from arbitrary bytes: it always opens (a damaged file is moved aside whole),
// takes writes, and opens again afterwards with exactly what was in it, without a move.
inline void PrefsOpen(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("outpost-fuzz-prefs-" + std::to_string(::getpid()));
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    const fs::path file = dir / "prefs.sqlite";
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    std::ofstream(file, std::ios::binary) << bytes;

    std::map<std::string, Prefs::Value> expected;
    {
        Prefs p;
        Require(p.Open(file), "no store at all");
        if (!p.MovedAside().empty()) {
            std::ifstream in(p.MovedAside(), std::ios::binary);
            Require(std::string(std::istreambuf_iterator<char>(in), {}) == bytes, "the damaged store was altered");
        }
        for (const auto& [k, v] : p.All()) {
            (void)p.GetInt(k);
            (void)p.GetFloat(k);
        }
        p.SetInt("NumberWave", p.GetInt("NumberWave") + 1);
        p.SetFloat("DamageResistance", p.GetFloat("DamageResistance") * 0.5f);
        Require(p.Commit(), "the commit failed");
        expected = p.All();
    }
    Prefs again;
    Require(again.Open(file), "no store on the second open");
    Require(again.MovedAside().empty(), "a store we wrote was taken for damaged");
    Require(again.All().size() == expected.size(), "keys lost across a close");
    for (const auto& [k, v] : expected) {
        auto it = again.All().find(k);
        Require(it != again.All().end(), "key lost across a close: " + k);
        const bool same = it->second.type == v.type && it->second.i == v.i &&
                          (it->second.f == v.f || (std::isnan(v.f) && it->second.f == 0.0f) ||
                           (std::isnan(it->second.f) && std::isnan(v.f)));
        Require(same, "value changed across a close: " + k);
    }
    again.Close();
    fs::remove_all(dir, ec);
}

}  // namespace outpost::fuzz
