// What the game is given that it cannot use (a flag, a scene, an asset, a path to write to) is
// refused with one line naming the file and the field and a non-zero exit, and the store is
// left exactly as it was: not opened, not moved aside, not created.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include "ChildProcess.h"
#include "TestWorld.h"

namespace outpost::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
// Bytes that are no store: a store here that the game opened would be moved aside.
constexpr const char* kNotAStore = "these bytes are not an SQLite store, and must stay as they are\n";

// A copy of the game (a hard link) beside assets of its own: the real scenes and templates,
// copies of the configuration and the sounds, so that a case can damage one of them.
struct Install {
    explicit Install(const TempDir& dir) : exe(dir / "outpost") {
        const fs::path real = OUTPOST_ASSETS;
        fs::create_directories(dir / "assets");
        std::error_code ec;
        fs::create_hard_link(OUTPOST_BINARY, exe, ec);
        if (ec) fs::copy_file(OUTPOST_BINARY, exe);
        for (const char* sub : {"scenes", "templates"}) fs::create_directory_symlink(real / sub, dir / "assets" / sub);
        for (const char* sub : {"config", "audio"}) fs::copy(real / sub, dir / "assets" / sub);
    }
    fs::path exe;
};

void Write(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

// A scene of one object whose collider has the given fields.
std::string SceneWithCollider(const std::string& fields) {
    return R"({ "objects": [ { "name": "Ground", "components": [ { "type": "BoxCollider", "navMesh": "Walkable", )" +
           fields + " } ] } ] }";
}

std::string SystemFontBytes(size_t keep = std::string::npos) {
    std::string bytes = ReadBytes(kSystemFont);
    return bytes.substr(0, keep);
}

struct Refusal {
    const char* name;
    std::function<void(const TempDir&)> setUp;  // damages what the case is about
    std::string args;                           // after --headless --prefs; "{dir}" is the case's folder
    int exitCode;
    std::string says;  // a piece of the one line on stderr; "{dir}" as in args
    bool windowed = false;  // no --headless: the run asks for a window (or --offscreen)
};

std::ostream& operator<<(std::ostream& o, const Refusal& r) { return o << r.name; }

std::string Expand(std::string text, const TempDir& dir) {
    for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir.path().string());
    return text;
}

class RefusedInput : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusedInput, OneLineNamingItNonZeroExitAndTheStoreUntouched) {
    const Refusal& r = GetParam();
    TempDir dir;
    Install game(dir);
    Write(dir / "scene.json", R"({ "objects": [ { "name": "A" } ] })");
    Write(dir / "store" / "p.sqlite", kNotAStore);
    if (r.setUp) r.setUp(dir);
    const std::string cmd = "env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME=" + (dir / "data").string() + " " +
                            ChildCommand(game.exe.string()) + (r.windowed ? "" : " --headless") + " --prefs " +
                            (dir / "store" / "p.sqlite").string() + " " + Expand(r.args, dir) + " >" +
                            (dir / "out").string() + " 2>" + (dir / "err").string() + " </dev/null";
    const int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc)) << "ended by a signal";
    std::string err = ReadBytes(dir / "err");
    EXPECT_EQ(WEXITSTATUS(rc), r.exitCode) << err;
    EXPECT_NE(err.find(Expand(r.says, dir)), std::string::npos) << err;
    // A bad flag is followed by the usage, which is no second complaint.
    if (const size_t usage = err.find("\nusage: "); usage != std::string::npos) err.resize(usage + 1);
    EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    // The store: the same bytes, nothing beside it (no journal, nothing moved aside).
    EXPECT_EQ(ReadBytes(dir / "store" / "p.sqlite"), kNotAStore);
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir / "store")) ++files;
    EXPECT_EQ(files, 1u);
}

const auto kFifo = [](const char* name) {
    return [name](const TempDir& dir) { ASSERT_EQ(::mkfifo((dir / name).c_str(), 0600), 0); };
};

INSTANTIATE_TEST_SUITE_P(
    Scenes, RefusedInput,
    ::testing::Values(
        Refusal{"BadScene", [](const TempDir& d) { Write(d / "bad.json", R"({ "objects": 3 })"); },
                "--scene {dir}/bad.json", 1, "bad.json: at $: a scene file needs an \"objects\" list"},
        Refusal{"SceneNotJson", [](const TempDir& d) { Write(d / "bad.json", "{ \"objects\": ["); },
                "--scene {dir}/bad.json", 1, "bad.json: not valid JSON"},
        Refusal{"MissingScene", nullptr, "--scene {dir}/none.json", 1, "none.json: cannot be read"},
        // sizes and places of the world beyond what physics and the navigation mesh can hold
        Refusal{"ObstacleOf1e19",
                [](const TempDir& d) {
                    Write(d / "big.json", SceneWithCollider(R"("size": [1e19, 1, 1], "navMesh": "Obstacle")"));
                },
                "--scene {dir}/big.json", 1,
                "field 'BoxCollider.size'): each number must be from -1000 to 1000"},
        Refusal{"ObstacleOf1e5",
                [](const TempDir& d) { Write(d / "big.json", SceneWithCollider(R"("size": [1, 1, 1e5])")); },
                "--scene {dir}/big.json", 1, "field 'BoxCollider.size'): each number must be from -1000 to 1000"},
        Refusal{"ColliderCentreBeyondAFloat",
                [](const TempDir& d) { Write(d / "big.json", SceneWithCollider(R"("center": [0, 1e39, 0])")); },
                "--scene {dir}/big.json", 1, "field 'BoxCollider.center'): number is beyond the range of a float"},
        Refusal{"ObjectFarAway",
                [](const TempDir& d) {
                    Write(d / "far.json", R"({ "objects": [ { "name": "A", "position": [0, 0, -1e7] } ] })");
                },
                "--scene {dir}/far.json", 1, "far.json: at $.objects[0].position"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Assets, RefusedInput,
    ::testing::Values(
        Refusal{"FontTruncated",
                [](const TempDir& d) { Write(d / "assets" / "fonts" / "ui.ttf", SystemFontBytes(20000)); }, "", 1,
                "fonts/ui.ttf: is not a font the game can read"},
        Refusal{"FontHeaderOnly",
                [](const TempDir& d) { Write(d / "assets" / "fonts" / "ui.ttf", SystemFontBytes(100)); }, "", 1,
                "fonts/ui.ttf: is not a font the game can read: has a table directory that runs past its end"},
        Refusal{"FontNotAFont",
                [](const TempDir& d) { Write(d / "assets" / "fonts" / "ui.ttf", std::string(4096, 'x')); }, "", 1,
                "fonts/ui.ttf: is not a font the game can read: is not a TrueType font"},
        Refusal{"SoundTooLong",
                [](const TempDir& d) { Write(d / "assets" / "audio" / "step.json", R"({ "duration": 3000 })"); }, "",
                1, "audio/step.json: $.duration must be a number from 0 to 30"},
        Refusal{"SoundTooLoud",
                [](const TempDir& d) { Write(d / "assets" / "audio" / "step.json", R"({ "volume": 1e38 })"); }, "", 1,
                "audio/step.json: $.volume must be a number from 0 to 1"},
        Refusal{"SoundUnknownWave",
                [](const TempDir& d) { Write(d / "assets" / "audio" / "step.json", R"({ "wave": "organ" })"); }, "",
                1, "audio/step.json: $.wave must be sine, square, saw, triangle or noise"},
        Refusal{"SoundUnknownKey",
                [](const TempDir& d) { Write(d / "assets" / "audio" / "step.json", R"({ "durration": 1 })"); }, "", 1,
                "audio/step.json: $.durration is not a field of a sound description"},
        Refusal{"SoundNotJson",
                [](const TempDir& d) { Write(d / "assets" / "audio" / "step.json", R"({ "duration": )"); }, "", 1,
                "audio/step.json: not valid JSON"},
        Refusal{"AdUnitNullForTheOtherPlatform",
                [](const TempDir& d) {
                    std::string ads = ReadBytes(fs::path(OUTPOST_ASSETS) / "config" / "ads.json");
                    ads.replace(ads.find("\"4f31fb9f1a909116\""), 18, "null");
                    Write(d / "assets" / "config" / "ads.json", ads);
                },
                "", 1, "ads.json: $.adUnits.ios.rewarded is missing or not 16 lower-case hexadecimal digits"},
        Refusal{"AdUnitAList",
                [](const TempDir& d) {
                    std::string ads = ReadBytes(fs::path(OUTPOST_ASSETS) / "config" / "ads.json");
                    ads.replace(ads.find("\"313ced89537dc2c9\""), 18, "[]");
                    Write(d / "assets" / "config" / "ads.json", ads);
                },
                "", 1, "ads.json: $.adUnits.ios.interstitial is missing"},
        Refusal{"AdNetworkUnknownKey",
                [](const TempDir& d) {
                    Write(d / "assets" / "config" / "local_ad_network.json", R"({ "filRate": 0 })");
                },
                "", 1, "local_ad_network.json: $.filRate is not a setting of the local ad network"}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    SpecialFiles, RefusedInput,
    ::testing::Values(
        Refusal{"DumpAtAFifo", kFifo("fifo"), "--dump {dir}/fifo", 2, "{dir}/fifo: is a FIFO, not a regular file"},
        Refusal{"MemoryLogAtAFifo", kFifo("fifo"), "--memory-log {dir}/fifo", 2,
                "{dir}/fifo: is a FIFO, not a regular file"},
        Refusal{"DumpAtAFolder", nullptr, "--dump {dir}", 2, "is a folder, not a regular file"},
        Refusal{"DumpAtADevice", nullptr, "--dump /dev/full", 2, "/dev/full: is a character device, not a regular file"},
        Refusal{"DumpThroughALink",
                [](const TempDir& d) {
                    Write(d / "real.json", "");
                    fs::create_symlink(d / "real.json", d / "link.json");
                },
                "--dump {dir}/link.json", 2, "link.json: is a symbolic link, which is not followed"},
        Refusal{"SceneAtAFifo", kFifo("fifo"), "--scene {dir}/fifo", 1, "{dir}/fifo: is a FIFO, not a regular file"},
        Refusal{"SceneAtAFolder", nullptr, "--scene {dir}", 1, "{dir}: is a folder, not a regular file"},
        Refusal{"ScriptDumpAtAFifo",
                [](const TempDir& d) {
                    ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0600), 0);
                    Write(d / "run.jsonl", "{\"t\":0.5,\"dump\":\"" + (d / "fifo").string() + "\"}\n");
                },
                "--script {dir}/run.jsonl", 2, "run.jsonl:1: \"dump\" {dir}/fifo is a FIFO, not a regular file"},
        Refusal{"ScreenshotAtADevice", nullptr, "--offscreen --screenshot /dev/full", 2,
                "/dev/full: is a character device, not a regular file", /*windowed=*/true}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Modes, RefusedInput,
    ::testing::Values(
        Refusal{"ValueThatIsAFlag", nullptr, "--print --developer", 2,
                "--print needs a value, not the flag '--developer'"},
        Refusal{"DumpValueThatIsAFlag", nullptr, "--dump --seconds 1", 2, "--dump needs a value, not the flag"},
        Refusal{"ScreenshotWithHeadless", nullptr, "--screenshot {dir}/s.png", 2,
                "--screenshot draws a picture, which --headless does not"},
        Refusal{"ScreenshotTimeWithoutAScreenshot", nullptr, "--screenshot-at 1", 2,
                "--screenshot-at is for --screenshot"},
        Refusal{"WindowWithoutADisplay", nullptr, "--seconds 1", 3, "outpost: no display", /*windowed=*/true}),
    [](const auto& info) { return std::string(info.param.name); });

// A write that fails on a regular file is an error of the run, said in one line, never a
// silent success nor a death by signal: here past the file-size limit (ulimit -f), which
// would otherwise kill the game with SIGXFSZ.
TEST(RefusedInput, AWriteThatFailsIsAnErrorNotASignal) {
    TempDir dir;
    Write(dir / "scene.json", R"({ "objects": [ { "name": "A" } ] })");
    // The dump of the real scene is some 500 KB; the store and the rest fit well under 256 KB.
    const std::string cmd = "ulimit -f 256; XDG_DATA_HOME=" + (dir / "data").string() + " " +
                            ChildCommand(OUTPOST_BINARY) + " --headless --frames 2 --prefs " +
                            (dir / "p.sqlite").string() + " --dump " + (dir / "d.json").string() + " 2>" +
                            (dir / "err").string();
    const int rc = std::system(("sh -c '" + cmd + "'").c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    const std::string err = ReadBytes(dir / "err");
    EXPECT_EQ(WEXITSTATUS(rc), 3) << err;
    EXPECT_NE(err.find("cannot write the dump to '" + (dir / "d.json").string() + "': it cannot be written: File too large"),
              std::string::npos)
        << err;
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Out of memory at start-up (ulimit -v), wherever it strikes (the loader, Bullet's set-up,
// the JSON parser, the navigation mesh), the game ends with a clear line and a non-zero exit,
// never by a signal. Each limit is a run of 30 frames: the sweep is the set-up's moments.
TEST(RefusedInput, OutOfMemoryEndsWithOneLineNeverASignal) {
    if (kSanitized || !std::string(OUTPOST_EMULATOR).empty())
        GTEST_SKIP() << "a sanitizer or an emulator needs far more address space than the game";
    TempDir dir;
    for (int mib = 16; mib <= 128; mib += 8) {
        SCOPED_TRACE(std::to_string(mib) + " MiB");
        fs::remove_all(dir / "data");
        const std::string cmd = "ulimit -v " + std::to_string(mib * 1024) + "; XDG_DATA_HOME=" +
                                (dir / "data").string() + " " + ChildCommand(OUTPOST_BINARY) +
                                " --headless --frames 30 --prefs " + (dir / "p.sqlite").string() + " >/dev/null 2>" +
                                (dir / "err").string();
        const int rc = std::system(("sh -c '" + cmd + "'").c_str());
        ASSERT_TRUE(WIFEXITED(rc)) << "ended by a signal";
        const std::string err = ReadBytes(dir / "err");
        const int code = WEXITSTATUS(rc);
        if (code == 127) continue;  // the loader could not map the libraries: the game never ran
        ASSERT_TRUE(code == 0 || code == 3) << code << ": " << err;
        if (code == 3) {
            EXPECT_NE(err.find("outpost: out of memory; the game cannot run with the memory it is allowed\n"),
                      std::string::npos)
                << err;
        }
    }
}

// Under umask 000 the files a run writes for the user are still the user's alone, and a data
// folder left open to everyone is brought back to owner-only.
TEST(RefusedInput, FilesWrittenForTheUserAreOwnerOnly) {
    TempDir dir;
    fs::create_directories(dir / "data" / "outpost");
    ::chmod((dir / "data" / "outpost").c_str(), 0777);
    Write(dir / "old.json", "an older dump, readable by all");
    ::chmod((dir / "old.json").c_str(), 0666);
    Write(dir / "run.jsonl", "{\"t\":0,\"dump\":\"" + (dir / "script.json").string() + "\"}\n");
    const std::string cmd = "umask 000; XDG_DATA_HOME=" + (dir / "data").string() + " " +
                            ChildCommand(OUTPOST_BINARY) + " --headless --frames 2 --dump " +
                            (dir / "old.json").string() + " --memory-log " + (dir / "m.jsonl").string() +
                            " --script " + (dir / "run.jsonl").string() + " 2>" + (dir / "err").string();
    const int rc = std::system(("sh -c '" + cmd + "'").c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    ASSERT_EQ(WEXITSTATUS(rc), 0) << ReadBytes(dir / "err");
    const auto mode = [](const fs::path& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 ? int(st.st_mode & 07777) : -1;
    };
    EXPECT_EQ(mode(dir / "old.json"), 0600);
    EXPECT_EQ(mode(dir / "script.json"), 0600);
    EXPECT_EQ(mode(dir / "m.jsonl"), 0600);
    EXPECT_EQ(mode(dir / "data" / "outpost"), 0700);
    EXPECT_NE(ReadBytes(dir / "old.json").find("\"objects\""), std::string::npos) << "the dump replaced it";
}

}  // namespace
}  // namespace outpost::testing
