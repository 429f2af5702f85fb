#pragma once

// The bodies of the fuzz targets. libFuzzer drives them from tests/fuzz/fuzz_*.cpp; the test
// suite replays the corpus seeds and every input that once broke one of them
// (tests/reliability/fuzz_regression_test.cpp). A target fails by letting an exception other
// than the one the code under test documents escape, by a sanitizer report, or by FuzzFailure
// when a property of the round trip does not hold.

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "game/GameTypes.h"
#include "level/Saturating.h"
#include "monetisation/AdsConfig.h"
#include "platform/app/Dump.h"
#include "platform/app/Recording.h"
#include "platform/app/ScriptPlayer.h"
#include "platform/app/EngineTypes.h"
#include "platform/app/World.h"
#include "platform/core/JsonFile.h"
#include "platform/core/Scene.h"
#include "platform/navigation/NavAgent.h"
#include "platform/navigation/NavMeshCache.h"
#include "platform/navigation/NavigationWorld.h"
#include "platform/scene/AssetRefs.h"
#include "platform/scene/SceneError.h"
#include "platform/scene/TemplateCache.h"
#include "platform/services/LocalAdNetwork.h"
#include "platform/services/Prefs.h"
#include "platform/ui/Font.h"
#include "platform/ui/FontFile.h"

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

// A recording: refused with one line that names it, or read whole and played on a small
// scene for at most a few hundred frames, whatever it holds, drift or not.
inline void Recording(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::optional<Replay> replay;
    try {
        replay = Replay::FromText(text, "fuzz.jsonl");
    } catch (const RecordingError& e) {
        const std::string said = e.what();
        Require(said.rfind("fuzz.jsonl", 0) == 0, "error without its file: " + said);
        Require(said.find('\n') == std::string::npos, "an error of more than one line: " + said);
        return;
    }
    auto world = HeadlessWorld();
    for (const auto& [key, v] : replay->Store())
        v.type == Prefs::Type::Int ? world->prefs.SetInt(key, v.i) : world->prefs.SetFloat(key, v.f);
    Scene& scene = world->scene();
    scene.LoadFromString(R"({ "objects": [ { "name": "A", "position": [1, 0, 0] }, { "name": "B" } ] })", "small.json");
    std::string message;
    replay->Check(*world, 0, message);
    const uint64_t frames = std::min<uint64_t>(replay->Frames(), 300);
    for (uint64_t i = 0; i < frames; ++i) {
        replay->Feed(*world, scene, i);
        const float dt = replay->FrameTime(i);
        Require(dt > 0 && dt <= 1, "a frame time out of (0, 1]");
        scene.Frame(dt);
        replay->Check(*world, i + 1, message);
    }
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
        p.SetInt("NumberWave", SaturatingAdd(p.GetInt("NumberWave"), 1));  // a store can hold the maximum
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

// A field with a wall: the navigation mesh its cache file holds.
inline constexpr const char* kNavField = R"({ "objects": [
  { "name": "Ground", "position": [0, -0.5, 0],
    "components": [ { "type": "BoxCollider", "size": [40, 1, 40], "navMesh": "Walkable" } ] },
  { "name": "Wall", "position": [0, 1, 0],
    "components": [ { "type": "BoxCollider", "size": [1, 2, 12], "navMesh": "Obstacle" } ] },
  { "name": "Unit", "position": [-8, 0, 0], "components": [ { "type": "NavAgent", "speed": 6 } ] } ] })";

// The navigation mesh cache: the first byte says whether the rest is the whole file, or a
// payload put in a sound envelope (right version, inputs, length and checksum) so the tile
// checks themselves are what is fuzzed. Whatever the file, the scene gets a mesh; a file
// that is used must then answer queries and move an agent; one that is not must have been
// replaced by a file that is used at the next start.
inline void NavCache(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    if (size == 0) return;
    WorldOptions o;
    o.assetsDir = OUTPOST_ASSETS;
    o.userDataDir = fs::temp_directory_path() / ("outpost-fuzz-nav-" + std::to_string(::getpid()));
    World world(o);
    RegisterEngineTypes(world);
    Scene& scene = world.scene();
    scene.LoadFromString(kNavField, "nav.json");
    Require(scene.navigation->LastBuild().built, "no mesh from the field itself");
    const fs::path file = scene.navigation->LastBuild().cacheFile;
    const uint64_t hash = scene.navigation->LastBuild().hash;
    std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) bytes = NavMeshCache::Encode(hash, std::vector<uint8_t>(bytes.begin(), bytes.end()));
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

    scene.ReloadNow();
    Require(scene.navigation->LastBuild().built, "no mesh after a cache file");
    if (!scene.navigation->LastBuild().fromCache) {
        scene.ReloadNow();
        Require(scene.navigation->LastBuild().fromCache, "a cache that was not used was not replaced");
        return;
    }
    Vec3 on;
    (void)scene.navigation->SamplePosition(Vec3(3, 0, 5), 4, on);
    std::vector<Vec3> corners;
    (void)scene.navigation->CalculatePath(Vec3(-8, 0, 0), Vec3(8, 0, 0), corners);
    (void)scene.navigation->DebugTriangles();
    NavAgent* agent = scene.Find("Unit")->GetComponent<NavAgent>();
    agent->SetDestination(Vec3(8, 0, 3));
    for (int i = 0; i < 30; ++i) scene.Frame(1.0f / 30.0f);
    (void)agent->RemainingDistance();
}

// The build configuration: the first byte says which file the rest is. A damaged file is
// a list of problems (the ads) or a JsonFileError (the local ad network), never a crash or
// another exception, and what is read is always valid.
inline void Config(const uint8_t* data, size_t size) {
    namespace fs = std::filesystem;
    if (size == 0) return;
    const fs::path file = fs::temp_directory_path() / ("outpost-fuzz-config-" + std::to_string(::getpid()) + ".json");
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        << std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 1) {
        try {
            const LocalAdNetworkSettings s = LocalAdNetworkSettings::FromFile(file);
            Require(s.fillRate >= 0 && s.fillRate <= 1 && s.initSeconds >= 0 && s.loadSeconds >= 0 &&
                        s.rewardedSeconds >= 0 && s.bannerLoadSeconds >= 0 && s.bannerRefreshSeconds >= 0,
                    "a setting out of its range was taken");
        } catch (const JsonFileError& e) {
            Require(std::string(e.what()).rfind(file.string() + ": ", 0) == 0, "an error without its file");
        }
    } else {
        const AdsConfig cfg = AdsConfig::Parse(file.string(), "android");
        const bool complete = AdsConfig::IsSdkKey(cfg.sdkKey) && AdsConfig::IsAdUnitId(cfg.rewarded) &&
                              AdsConfig::IsAdUnitId(cfg.interstitial) && AdsConfig::IsAdUnitId(cfg.banner);
        // Both platforms' units are checked: a complete android part may still come with
        // the other platform's problems, never an incomplete one without any.
        Require(complete || !cfg.problems.empty(), "an incomplete configuration without a problem");
        for (const std::string* v : {&cfg.sdkKey, &cfg.rewarded, &cfg.interstitial, &cfg.banner})
            Require(v->empty() || AdsConfig::IsSdkKey(*v) || AdsConfig::IsAdUnitId(*v), "a malformed value was taken");
    }
    std::error_code ec;
    fs::remove(file, ec);
}

// The UI font: any bytes as assets/fonts/ui.ttf. A file the check refuses is a SceneError
// naming it; one it lets through is drawn whole, with no read outside the file (the
// sanitizers tell), and the check says the same of the bytes every time.
inline void FontFile(const uint8_t* data, size_t size) {
    char folder[] = "/tmp/outpost-fuzz-font-XXXXXX";
    if (!::mkdtemp(folder)) throw std::runtime_error("no temporary folder");
    const std::filesystem::path dir(folder);
    std::filesystem::create_directories(dir / "fonts");
    std::ofstream(dir / "fonts" / "ui.ttf", std::ios::binary).write(reinterpret_cast<const char*>(data),
                                                                    std::streamsize(size));
    const std::string problem = TrueTypeProblem(data, size);
    bool refused = false;
    try {
        Font font(dir);
    } catch (const SceneError& e) {
        refused = true;
        Require(std::string(e.what()).find("ui.ttf: is not a font the game can read") != std::string::npos,
                std::string("a refusal that does not name the font: ") + e.what());
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    // An empty file is no font: the system's is read instead.
    Require(size == 0 || problem.empty() || refused, "a font the check refused was drawn");
}

}  // namespace outpost::fuzz
