// Recording a run and playing it again: the same frames end in the same state, at an uneven
// frame rate too; a replay that parts from its recording says where and what; a damaged or
// cut recording is refused with one line naming what is wrong.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TestWorld.h"
#include "platform/app/BuildInfo.h"
#include "platform/app/CommandLine.h"
#include "platform/app/Dump.h"
#include "platform/app/Fingerprint.h"
#include "platform/app/Recording.h"
#include "platform/app/ScriptPlayer.h"

namespace outpost::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSmallScene = R"({ "objects": [ { "name": "A", "position": [1, 0, 0] },
                                                     { "name": "B", "position": [0, 0, 2] } ] })";

using Loader = std::function<void(Scene&)>;
using Input = std::function<void(Scene&, int frame)>;
using Meddle = std::function<void(World&, uint64_t frame)>;

void LoadMain(Scene& scene) { scene.Load(fs::path(OUTPOST_ASSETS) / "scenes" / "main.json"); }
void LoadSmall(Scene& scene) { scene.LoadFromString(kSmallScene, "small.json"); }

struct Replayed {
    nlohmann::json dump;
    std::optional<uint64_t> partedAt;  // the frame count where a fingerprint differed
    std::string message;
};

// Records `frames` frames of a run on a store that is not empty, the way the shells do, then
// plays the file again in a new world, as --replay does.
class RecordAndReplay : public ::testing::Test {
protected:
    nlohmann::json Record(const Loader& load, int frames, const std::function<float(int)>& dt, bool fixedDt,
                          const Input& input = {}) {
        auto world = MakeWorld({}, 7);
        world->prefs.SetInt("NumberWave", 2);  // the store at the start goes into the file
        world->prefs.SetFloat("SoundVolume", 0.25f);
        RecordingHeader h;
        h.build = BuildIdentity();
        h.seed = 7;
        h.fixedDt = fixedDt;
        h.dt = dt(0);
        Recorder rec;
        EXPECT_TRUE(rec.Open(*world, h, file));
        load(world->scene());
        rec.Start(*world);
        Scene& scene = world->scene();
        double elapsed = 0;
        for (int i = 0; i < frames; ++i) {
            if (input) input(scene, i);
            rec.BeforeFrame(*world, elapsed);
            const float d = dt(i);
            scene.Frame(d);
            elapsed += d;
            rec.AfterFrame(*world, d, elapsed);
        }
        rec.EndFrames(*world);
        EXPECT_TRUE(rec.Finish(*world));
        return DumpWorld(*world);
    }

    Replayed Play(const Loader& load, const Meddle& meddle = {}) {
        Replay replay = Replay::FromFile(file);
        auto world = MakeWorld({}, replay.Header().seed);
        for (const auto& [key, v] : replay.Store())
            v.type == Prefs::Type::Int ? world->prefs.SetInt(key, v.i) : world->prefs.SetFloat(key, v.f);
        load(world->scene());
        Scene& scene = world->scene();
        Replayed out;
        if (!replay.Check(*world, 0, out.message)) out.partedAt = 0;
        for (uint64_t i = 0; i < replay.Frames() && !out.partedAt; ++i) {
            replay.Feed(*world, scene, i);
            if (meddle) meddle(*world, i);
            scene.Frame(replay.FrameTime(i));
            if (!replay.Check(*world, i + 1, out.message)) out.partedAt = i + 1;
        }
        if (!out.partedAt) {
            replay.Feed(*world, scene, replay.Frames());
            if (!replay.Check(*world, replay.Frames(), out.message, /*end=*/true)) out.partedAt = replay.Frames();
        }
        out.dump = DumpWorld(*world);
        return out;
    }

    std::string Text() const {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    TempDir dir;
    fs::path file = dir / "run.jsonl";
};

// Taps the privacy policy's and the skin's buttons, then steers with a drag for two seconds.
void PlayerInput(Scene& scene, int frame) {
    auto& in = scene.input;
    if (frame == 3) in.clicks.push_back("PrivacyWindow/Window/Accept");
    if (frame == 8) in.clicks.push_back("SkinsWindow/Window/Confirm");
    if (frame == 12) in.pointerEvents.push_back({PointerEvent::Kind::Down, {540, 1500}});
    if (frame > 12 && frame < 140) in.pointerEvents.push_back({PointerEvent::Kind::Drag, {540.0f + frame, 1350}});
    if (frame == 140) in.pointerEvents.push_back({PointerEvent::Kind::Up, {652, 1350}});
    if (frame == 150) in.keysDown.insert("W");
    if (frame == 170) in.keysDown.erase("W");
}

TEST_F(RecordAndReplay, AnUnevenFrameRateReplaysToTheSameDump) {
    // the times a busy phone gives its frames, as the clock measures them
    const float times[] = {1.0f / 30, 1.0f / 90, 1.0f / 45, 1.0f / 144, 0.05f, 1.0f / 60, 0.0731f};
    auto dt = [&](int i) { return QuantisedFrameTime(times[i % 7]); };
    const nlohmann::json recorded = Record(LoadMain, 200, dt, /*fixedDt=*/false, PlayerInput);

    const Replayed replayed = Play(LoadMain);
    EXPECT_FALSE(replayed.partedAt) << replayed.message;
    EXPECT_TRUE(replayed.dump == recorded) << "the replay's dump differs from the recorded run's";
    // the run was played: the hero walked, and the store it started with was there
    EXPECT_EQ(recorded["prefs"]["PrivacyPolicy"]["value"], 1);
    EXPECT_EQ(recorded["prefs"]["SoundVolume"]["value"], 0.25);
    const std::string text = Text();
    EXPECT_NE(text.find("\"dts\":[33333,11111,22222,6944,50000,16667,73100"), std::string::npos) << text.substr(0, 400);
    EXPECT_NE(text.find("\"key\":\"W\""), std::string::npos);
}

TEST_F(RecordAndReplay, TheFileHoldsTheScriptsOwnLines) {
    Record(LoadSmall, 20, [](int) { return 1.0f / 60; }, true, [](Scene& s, int f) {
        if (f == 5) s.input.pointerEvents.push_back({PointerEvent::Kind::Down, {100, 200}});
        if (f == 6) s.input.clicks.push_back("A");
    });
    // Every input line is a script line too: a script can be cut out of a recording.
    std::istringstream lines(Text());
    int inputs = 0;
    for (std::string line; std::getline(lines, line);) {
        const auto j = nlohmann::json::parse(line);
        if (!j.contains("t")) continue;
        ++inputs;
        EXPECT_NO_THROW(ScriptPlayer::FromText(line)) << line;
    }
    EXPECT_EQ(inputs, 2);
}

struct DriftCase {
    const char* name;
    Meddle meddle;
    uint64_t partsAt;     // the first fingerprint that saw the change
    const char* names;    // what the message names
    const char* notNamed;
};

TEST_F(RecordAndReplay, ADriftStopsAtTheFirstFingerprintAfterItAndNamesWhatDiffers) {
    Record(LoadSmall, 300, [](int) { return 1.0f / 60; }, true);
    const Replayed same = Play(LoadSmall);
    ASSERT_FALSE(same.partedAt) << same.message;

    const DriftCase cases[] = {
        {"an object moved at frame 150", [](World& w, uint64_t f) {
             if (f == 150) w.scene().Find("B")->transform.SetPosition({0, 0, 3});
         }, 240, "B", "A,"},  // B's share of the second starting at 120 came before the move
        {"a key stored at frame 61", [](World& w, uint64_t f) {
             if (f == 61) w.prefs.SetInt("Gold", 5);
         }, 120, "prefs:Gold (not in the recording)", "B"},
        {"a stored key changed before the first frame", [](World& w, uint64_t f) {
             if (f == 0) w.prefs.SetInt("NumberWave", 3);
         }, 60, "prefs:NumberWave", "(not in the recording)"},
    };
    for (const DriftCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Replayed r = Play(LoadSmall, c.meddle);
        ASSERT_TRUE(r.partedAt);
        EXPECT_EQ(*r.partedAt, c.partsAt);
        EXPECT_NE(r.message.find("at frame " + std::to_string(c.partsAt)), std::string::npos) << r.message;
        EXPECT_NE(r.message.find(c.names), std::string::npos) << r.message;
        EXPECT_EQ(r.message.find(c.notNamed), std::string::npos) << r.message;
    }
}

// --- damaged recordings ----------------------------------------------------------------------

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

std::string Join(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& l : lines) text += l + "\n";
    return text;
}

// The index of the first line holding `piece`.
size_t Find(const std::vector<std::string>& lines, const std::string& piece) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].find(piece) != std::string::npos) return i;
    ADD_FAILURE() << "no line with " << piece;
    return 0;
}

struct Damage {
    const char* name;
    std::function<std::string(std::vector<std::string>)> apply;
    const char* says;
};

TEST_F(RecordAndReplay, ADamagedOrCutRecordingIsRefusedWithOneLineNamingWhatIsWrong) {
    Record(LoadSmall, 130, [](int) { return 1.0f / 60; }, true, [](Scene& s, int f) {
        if (f == 5) s.input.pointerEvents.push_back({PointerEvent::Kind::Down, {100, 200}});
        if (f == 70) s.input.pointerEvents.push_back({PointerEvent::Kind::Up, {100, 200}});
    });
    const std::string good = Text();
    ASSERT_NO_THROW(Replay::FromText(good, "run.jsonl"));

    const Damage cases[] = {
        {"empty", [](auto) { return std::string(); }, "run.jsonl: empty: not a recording"},
        {"a script, not a recording", [](auto) { return std::string("{\"t\":1,\"pointer\":\"up\"}\n"); },
         "run.jsonl:1: not a recording"},
        {"a later version", [](auto l) { l[0].replace(l[0].find("\"recording\":1"), 13, "\"recording\":9"); return Join(l); },
         "run.jsonl:1: a recording of version 9; this build reads version 1"},
        {"a header without its seed", [](auto l) { l[0].replace(l[0].find("\"seed\""), 6, "\"sed\""); return Join(l); },
         "the header's \"seed\" is missing"},
        {"without its closing line", [](auto l) { l.pop_back(); return Join(l); }, "cut short: it has no closing line"},
        {"cut in the middle of a line", [](auto l) { std::string t = Join(l); return t.substr(0, t.size() - 30); },
         "cut short in the middle of its last line"},
        {"a frame count beyond the last fingerprint", [](auto l) { l.back() = "{\"end\":1000000000000}"; return Join(l); },
         "ends at frame 1000000000000 but its last fingerprint is of frame 130"},
        {"a line after the end", [](auto l) { l.push_back(l[Find(l, "\"pointer\"")]); return Join(l); },
         "a line after the recording's closing line"},
        {"a fingerprint with a changed part", [](auto l) {
             std::string& c = l[Find(l, "\"sum\"")];
             const size_t at = c.find(":\"", c.find("\"set\"") + 7) + 2;
             c[at] = c[at] == '0' ? '1' : '0';
             return Join(l);
         }, "do not add up to its sum"},
        {"frames out of order", [](auto l) { std::swap(l[Find(l, "\"down\"")], l[Find(l, "\"up\"")]); return Join(l); },
         "comes after frame 70"},
        {"a stored key lost", [](auto l) { l.erase(l.begin() + static_cast<long>(Find(l, "\"store\""))); return Join(l); },
         "the store holds 0 keys; the header says 2"},
        {"a line that is not JSON", [](auto l) { l[Find(l, "\"up\"")] = "{\"f\":70,"; return Join(l); },
         "not valid JSON"},
        {"a pointer that is neither down, drag nor up", [](auto l) {
             std::string& p = l[Find(l, "\"up\"")];
             p.replace(p.find("\"up\""), 4, "\"sideways\"");
             return Join(l);
         }, "\"pointer\" is down, drag or up"},
        {"frame times in a fixed-time recording", [](auto l) { l.insert(l.begin() + 3, "{\"f\":0,\"dts\":[16667]}"); return Join(l); },
         "frame times in a recording of a fixed frame time"},
        {"input after the last fingerprint", [](auto l) { l.insert(l.end() - 1, l[Find(l, "\"up\"")]); return Join(l); },
         "a line after the last fingerprint"},
        {"nested too deep", [](auto l) { l.insert(l.end() - 1, "{\"f\":1,\"x\":[[[[[1]]]]]}"); return Join(l); },
         "nested deeper than 4"},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            Replay::FromText(c.apply(Lines(good)), "run.jsonl");
            ADD_FAILURE() << "accepted";
        } catch (const RecordingError& e) {
            const std::string said = e.what();
            EXPECT_NE(said.find(c.says), std::string::npos) << said;
            EXPECT_EQ(said.rfind("run.jsonl", 0), 0u) << said;
            EXPECT_EQ(said.find('\n'), std::string::npos) << said;
        }
    }
}

// --- flags -----------------------------------------------------------------------------------

CommandLine Parse(std::vector<std::string> args) {
    args.insert(args.begin(), "outpost");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    return ParseCommandLine(static_cast<int>(argv.size()), argv.data());
}

TEST(RecordingFlags, AFlagThatDoesNothingInAReplayOrAValueThatIsAFlagIsRefused) {
    const std::pair<std::vector<std::string>, const char*> refused[] = {
        {{"--record", "--headless"}, "--record needs a value, not the flag '--headless'"},
        {{"--replay", "--dump"}, "--replay needs a value, not the flag '--dump'"},
        {{"--replay", ""}, "--replay needs a path"},
        {{"--replay", "r.jsonl", "--seed", "3"}, "--seed does nothing in a replay"},
        {{"--replay", "r.jsonl", "--dt", "0.02"}, "--dt does nothing in a replay"},
        {{"--replay", "r.jsonl", "--prefs", "p.sqlite"}, "--prefs does nothing in a replay"},
        {{"--replay", "r.jsonl", "--script", "s.jsonl"}, "--script does nothing in a replay"},
        {{"--replay", "r.jsonl", "--seconds", "3"}, "--seconds does nothing in a replay"},
        {{"--replay", "r.jsonl", "--record", "again.jsonl"}, "--record does nothing in a replay"},
        {{"--replay", "r.jsonl", "--autopilot"}, "--autopilot does nothing in a replay"},
        {{"--replay", "r.jsonl", "--developer"}, "--developer does nothing in a replay"},
        {{"--replay", "r.jsonl", "--bug-report", "b"}, "--bug-report does nothing in a replay"},
        {{"--frames-to", "pictures"}, "--frames-to is for --replay"},
        {{"--replay", "r.jsonl", "--headless", "--frames-to", "pictures"}, "--frames-to needs a drawing run"},
        {{"--replay", "r.jsonl", "--offscreen", "--frames-every", "2"}, "--frames-every is for --frames-to"},
        {{"--replay", "r.jsonl", "--offscreen", "--frames-to", "p", "--frames-every", "0"}, "at least 1"},
        {{"--replay", "r.jsonl", "--offscreen", "--frames-to", "p", "--frames-from", "-1"}, "cannot be negative"},
        {{"--bug-report", "--record"}, "--bug-report needs a value, not the flag '--record'"},
    };
    for (const auto& [args, says] : refused) {
        SCOPED_TRACE(args[0] + " " + args[1]);
        try {
            Parse(args);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find(says), std::string::npos) << e.what();
        }
    }
    const CommandLine c = Parse({"--replay", "r.jsonl", "--offscreen", "--frames-to", "p", "--frames-every", "2",
                                 "--frames-from", "1.5", "--dump", "d.json"});
    EXPECT_EQ(c.replay, "r.jsonl");
    EXPECT_EQ(c.framesEvery, 2u);
    EXPECT_EQ(c.framesFrom, 1.5);
    EXPECT_EQ(c.dump, "d.json");
}

}  // namespace
}  // namespace outpost::testing
