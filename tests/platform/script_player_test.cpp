// Scripts of timed input: what is refused before a run starts, and what a good script hands
// to the scene.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "TestWorld.h"
#include "hero/TouchDynamicJoystick.h"
#include "platform/app/ScriptPlayer.h"
#include "platform/core/Excerpt.h"

namespace outpost::testing {
namespace {

namespace fs = std::filesystem;

std::string ErrorOf(const std::function<void()>& load) {
    try {
        load();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(accepted)";
}

struct BadScript {
    const char* name;
    std::function<void(const fs::path&)> make;  // writes the script at the path
    const char* says;
};

std::ostream& operator<<(std::ostream& o, const BadScript& b) {
    return o << b.name;
}

void Write(const fs::path& file, const std::string& text) {
    std::ofstream(file, std::ios::binary) << text;
}

const BadScript kBadScripts[] = {
    {"Directory", [](const fs::path& f) { fs::create_directory(f); }, "a script is a regular file"},
    {"Missing", [](const fs::path&) {}, "cannot be read"},
    {"LargerThanTheBound",
     [](const fs::path& f) {
         Write(f, "{\"t\":0,\"quit\":true}\n");
         fs::resize_file(f, ScriptPlayer::kMaxBytes + 1);  // sparse: no disk, no time
     },
     "a script is at most 64 MiB; this one is 67108865 bytes"},
    {"LineLongerThanTheBound",
     [](const fs::path& f) {
         Write(f, "{\"t\":0,\"key\":\"W\",\"down\":true}\n{\"t\":1,\"click\":\"" +
                      std::string(ScriptPlayer::kMaxLineBytes, 'a') + "\"}\n");
     },
     ":2: a line is longer than 8192 bytes"},
    {"NestedDeep",
     [](const fs::path& f) {
         Write(f, "{\"t\":0,\"ad\":" + std::string(4000, '[') + std::string(4000, ']') + "}\n");
     },
     ":1: nested deeper than 4 arrays and objects"},
    {"NestedDeepUnclosed", [](const fs::path& f) { Write(f, "{\"t\":0,\"ad\":" + std::string(8000, '[')); },
     ":1: nested deeper than 4 arrays and objects"},
};

class RefusedScript : public ::testing::TestWithParam<BadScript> {};

TEST_P(RefusedScript, IsRefusedWholeNamingTheFile) {
    TempDir dir;
    const fs::path file = dir / "run.jsonl";
    GetParam().make(file);
    const std::string error = ErrorOf([&] { ScriptPlayer::FromFile(file); });
    EXPECT_EQ(error.rfind(file.string(), 0), 0u) << error;
    EXPECT_NE(error.find(GetParam().says), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(Scripts, RefusedScript, ::testing::ValuesIn(kBadScripts),
                         [](const auto& info) { return std::string(info.param.name); });

// A device never ends; it is refused before a byte is read.
TEST(Scripts, ADeviceIsRefusedUnread) {
    for (const char* device : {"/dev/zero", "/dev/null"}) {
        const std::string error = ErrorOf([&] { ScriptPlayer::FromFile(device); });
        EXPECT_EQ(error, std::string(device) + ": a script is a regular file");
    }
}

// The parser quotes what it read last; a huge bad value must not come back whole.
TEST(Scripts, AMessageQuotesOnlyTheStartOfAHugeValue) {
    const std::string huge(ScriptPlayer::kMaxLineBytes - 20, 'x');
    for (const std::string& line : {"{\"t\":0,\"click\":" + huge + "}", "{\"t\":0,\"click\":\"" + huge}) {
        const std::string error = ErrorOf([&] { ScriptPlayer::FromText(line + "\n", "run.jsonl"); });
        EXPECT_EQ(error.rfind("run.jsonl:1: not valid JSON: ", 0), 0u) << error.substr(0, 200);
        EXPECT_LT(error.size(), 300u);
    }
}

TEST(Scripts, AnExcerptCutsBeforeACharacterAndSaysTheLength) {
    EXPECT_EQ(Excerpt("Canvas/Button"), "Canvas/Button");
    EXPECT_EQ(Excerpt(std::string(100, 'a')), std::string(80, 'a') + "... (100 bytes)");
    // "\xc3\xa9" is one character: a cut between its two bytes moves before it
    EXPECT_EQ(Excerpt(std::string(79, 'a') + "\xc3\xa9" + std::string(20, 'b')),
              std::string(79, 'a') + "... (101 bytes)");
}

// What the game says about a click on no element, or an ad outcome it does not know, quotes
// the start of the script's value, not all of it.
TEST(Scripts, EchoedValuesAreCut) {
    const std::string huge(ScriptPlayer::kMaxLineBytes - 40, 'z');
    auto world = MakeWorld();
    Scene& scene = world->scene();
    scene.LoadFromString(R"({ "objects": [ { "name": "Canvas", "components": [ { "type": "Canvas" } ] } ] })",
                         "canvas.json");
    ASSERT_EQ(world->AppState<ScriptHooks>().handlers.count("ad"), 1u);
    ScriptPlayer script =
        ScriptPlayer::FromText("{\"t\":0,\"click\":\"" + huge + "\"}\n{\"t\":0,\"ad\":\"" + huge + "\"}\n");
    ::testing::internal::CaptureStderr();
    script.Feed(*world, scene, 0);
    Step(scene, 1);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("outpost: click on 'zzz"), std::string::npos) << said.substr(0, 300);
    EXPECT_NE(said.find("outpost: script: ad outcome 'zzz"), std::string::npos) << said.substr(0, 300);
    EXPECT_LT(said.size(), 400u);
}

// Lines out of time order, comments, blank and CRLF lines, no newline at the end: the events
// come in time order, each from its own line.
TEST(Scripts, EventsAreHandedOverInTimeOrder) {
    TempDir dir;
    Write(dir / "run.jsonl",
          "// steering\r\n{\"t\":2,\"key\":\"W\",\"down\":false}\r\n\r\n"
          "{\"t\":0.5,\"key\":\"W\",\"down\":true}\n  // the end\n{\"t\":2,\"key\":\"A\",\"down\":true}");
    ScriptPlayer script = ScriptPlayer::FromFile(dir / "run.jsonl");
    EXPECT_EQ(script.Size(), 3u);
    auto world = MakeWorld();
    Scene& scene = world->scene();
    scene.LoadFromString(R"({ "objects": [] })", "empty.json");
    script.Feed(*world, scene, 0.4);
    EXPECT_TRUE(scene.input.keysDown.empty());
    script.Feed(*world, scene, 0.5);
    EXPECT_EQ(scene.input.keysDown, std::set<std::string>{"W"});
    EXPECT_FALSE(script.Done());
    script.Feed(*world, scene, 2);
    EXPECT_EQ(scene.input.keysDown, std::set<std::string>{"A"});  // W let go first: file order at equal times
    EXPECT_TRUE(script.Done());
}

// What was checked is what plays: a line changed afterwards stops the run there.
TEST(Scripts, ALineChangedAfterTheCheckIsAnError) {
    TempDir dir;
    Write(dir / "run.jsonl",
          "{\"t\":0,\"key\":\"W\",\"down\":true}\n{\"t\":1,\"key\":\"A\",\"down\":true}\n");
    ScriptPlayer script = ScriptPlayer::FromFile(dir / "run.jsonl");
    auto world = MakeWorld();
    Scene& scene = world->scene();
    scene.LoadFromString(R"({ "objects": [] })", "empty.json");
    script.Feed(*world, scene, 0);
    Write(dir / "run.jsonl",
          "{\"t\":0,\"key\":\"W\",\"down\":true}\n{\"t\":1,\"key\":\"D\",\"down\":true}\n");
    const std::string error = ErrorOf([&] { script.Feed(*world, scene, 1); });
    EXPECT_EQ(error, (dir / "run.jsonl").string() + ":2: the script changed while it ran");
    EXPECT_EQ(scene.input.keysDown, std::set<std::string>{"W"});
}

// A place beyond the screen, however far (beyond a float, too), is the screen's edge: the
// joystick of the real scene reads a full deflection, never NaN.
TEST(Scripts, PointerPlacesAreHeldToTheScreen) {
    struct Case {
        const char* drag;
        Vec2 value;
    };
    const Case cases[] = {{R"("x":1e39,"y":1500)", {1, 0}},
                          {R"("x":-1e39,"y":1500)", {-1, 0}},
                          {R"("x":540,"y":1e300)", {0, -1}},
                          {R"("x":540,"y":-1e300)", {0, 1}},
                          {R"("x":1e39,"y":1e39)", {0.789352f, -0.613941f}}};  // to the lower right corner
    auto world = MakeWorld();
    Scene& scene = world->scene();
    scene.Load(fs::path(OUTPOST_ASSETS) / "scenes" / "main.json");
    Step(scene, 2);
    auto* stick = scene.FindFirst<TouchDynamicJoystick>();
    ASSERT_NE(stick, nullptr);
    for (const Case& c : cases) {
        ScriptPlayer script =
            ScriptPlayer::FromText(std::string("{\"t\":0,\"pointer\":\"down\",\"x\":540,\"y\":1500}\n") +
                                   "{\"t\":0,\"pointer\":\"drag\"," + c.drag + "}\n");
        script.Feed(*world, scene, 0);
        Step(scene, 1);
        EXPECT_TRUE(std::isfinite(stick->_joystickValue.x) && std::isfinite(stick->_joystickValue.y))
            << c.drag;
        EXPECT_NEAR(stick->_joystickValue.x, c.value.x, 1e-4f) << c.drag;
        EXPECT_NEAR(stick->_joystickValue.y, c.value.y, 1e-4f) << c.drag;
        EXPECT_LE(scene.input.pointerPosition.x, 1080.0f);
        EXPECT_LE(scene.input.pointerPosition.y, 1920.0f);
        ScriptPlayer::FromText(R"({"t":0,"pointer":"up","x":-1e39,"y":1e39})").Feed(*world, scene, 0);
        Step(scene, 1);
        EXPECT_EQ(scene.input.pointerPosition, Vec2(0, 1920));
        EXPECT_EQ(stick->_joystickValue, Vec2(0, 0));
    }
}

}  // namespace
}  // namespace outpost::testing
