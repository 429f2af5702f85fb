// The game recorded and played again as a player and a developer use it: a game played in a
// window replays headless to the same dump, a bug report's folder replays, and what a replay
// says and returns when its file is damaged, from another build, or parts from its recording.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "TestWorld.h"
#include "platform/app/Fingerprint.h"

namespace outpost::testing {
namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& f) {
    std::ifstream in(f, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the game with `args`, in the environment `env`, after the shell command `before` (one
// that goes on in the background); its exit code, and what it said on stderr.
int Game(const TempDir& dir, const std::string& args, std::string* err = nullptr, const std::string& env = "",
         const std::string& before = "") {
    const fs::path errFile = dir / "stderr.txt";
    const std::string cmd = before + " XDG_DATA_HOME=" + (dir / "data").string() + " " + env + " " +
                            ChildCommand(OUTPOST_BINARY) + " " + args + " 2>" + errFile.string();
    const int rc = std::system(cmd.c_str());
    if (err) *err = ReadFile(errFile);
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

bool Installed(const char* program) {
    return std::system((std::string("command -v ") + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A fresh install's first windows answered, a walk, then the pause window's bug-report button.
constexpr const char* kPlayAndReport = R"({"t":0.1,"click":"PrivacyWindow/Window/Accept"}
{"t":0.4,"click":"SkinsWindow/Window/Confirm"}
{"t":0.6,"pointer":"down","x":540,"y":1500}
{"t":0.7,"pointer":"drag","x":640,"y":1350}
{"t":1.8,"pointer":"up"}
{"t":2.0,"click":"PauseButton/Button"}
{"t":2.3,"click":"PauseWindow/Panel/Report"}
{"t":2.6,"click":"PauseWindow/Panel/Continue"}
)";

// A virtual display with the mouse driven from outside: the events reach the game through
// X, SDL's event queue and the window shell, as a player's do. It takes some ten seconds of
// wall time: the game plays eight of them in real time, the only way a window run goes.
TEST(ReplayShell, AGamePlayedInAWindowReplaysHeadlessToTheSameDump) {
    if (!std::string(OUTPOST_EMULATOR).empty()) GTEST_SKIP() << "a window under an emulated processor is too slow to drive";
    if (!Installed("Xvfb") || !Installed("xdotool")) GTEST_SKIP() << "needs Xvfb and xdotool (scripts/setup.sh installs them)";
    TempDir dir;
    // Xvfb picks a free display and says its number.
    const fs::path displayFile = dir / "display", pidFile = dir / "xvfb.pid";
    ASSERT_EQ(std::system(("Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >" + displayFile.string() +
                           " 2>/dev/null & echo $! >" + pidFile.string())
                              .c_str()),
              0);
    std::string display;
    for (int i = 0; i < 100 && display.empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        std::istringstream(ReadFile(displayFile)) >> display;
    }
    const int xvfb = std::atoi(ReadFile(pidFile).c_str());
    struct Stop {
        int pid;
        ~Stop() {
            if (pid > 0) kill(pid, SIGTERM);
        }
    } stopXvfb{xvfb};
    ASSERT_FALSE(display.empty()) << "Xvfb did not start";

    // The privacy policy's Accept, the first skin's Confirm, a drag on the joystick's pad, the
    // pause button: places in the 540 x 960 window.
    {
        std::ofstream(dir / "player.sh") << "wid=$(xdotool search --sync --name '^Outpost$' | head -1)\n"
                                            "sleep 1\n"
                                            "xdotool mousemove --window $wid 270 600 click 1\n"
                                            "sleep 1\n"
                                            "xdotool mousemove --window $wid 270 800 click 1\n"
                                            "sleep 0.5\n"
                                            "xdotool mousemove --window $wid 270 750 mousedown 1\n"
                                            "for i in 1 2 3 4 5 6 7 8 9 10; do\n"
                                            "  xdotool mousemove --window $wid $((270 + i * 6)) $((750 - i * 10)); sleep 0.05\n"
                                            "done\n"
                                            "sleep 1; xdotool mouseup 1; sleep 0.3\n"
                                            "xdotool mousemove --window $wid 495 50 click 1\n";
    }
    const std::string env = "DISPLAY=:" + display + " SDL_AUDIODRIVER=dummy";
    const std::string player = "( " + env + " sh " + (dir / "player.sh").string() + " >/dev/null 2>&1 & );";
    std::string err;
    ASSERT_EQ(Game(dir, "--seconds 8 --record " + (dir / "window.jsonl").string() + " --dump " + (dir / "window.json").string(),
                   &err, env, player),
              0)
        << err;
    ASSERT_EQ(Game(dir, "--replay " + (dir / "window.jsonl").string() + " --headless --dump " + (dir / "replay.json").string(),
                   &err),
              0)
        << err;
    EXPECT_TRUE(ReadFile(dir / "window.json") == ReadFile(dir / "replay.json")) << "the dumps differ";

    // It went through the real event path: the presses are there, at the clock's frame times.
    const std::string recording = ReadFile(dir / "window.jsonl");
    size_t downs = 0;
    for (size_t at = recording.find("\"pointer\":\"down\""); at != std::string::npos; at = recording.find("\"pointer\":\"down\"", at + 1))
        ++downs;
    EXPECT_GE(downs, 3u);  // Accept, Confirm, the joystick (and the pause button, when the run is not slow)
    EXPECT_NE(recording.find("\"fixedDt\":false"), std::string::npos);
    EXPECT_NE(recording.find("\"dts\":["), std::string::npos);
    const auto dump = nlohmann::json::parse(ReadFile(dir / "window.json"));
    EXPECT_EQ(dump["prefs"]["PrivacyPolicy"]["value"], 1);  // the Accept button was pressed
}

TEST(ReplayShell, ABugReportReplaysToTheStateItWasWrittenIn) {
    TempDir dir;
    std::ofstream(dir / "play.jsonl") << kPlayAndReport;
    const fs::path bundle = dir / "bundle";
    std::string err;
    ASSERT_EQ(Game(dir, "--headless --seconds 3 --script " + (dir / "play.jsonl").string() + " --bug-report " + bundle.string() +
                            " --dump " + (dir / "run.json").string(),
                   &err),
              0)
        << err;
    // The flag's report, at the end of the run, plays again to the run's own dump.
    for (const char* file : {"recording.jsonl", "log.txt", "memory.jsonl", "build.txt", "README.txt"})
        EXPECT_TRUE(fs::exists(bundle / file)) << file;
    EXPECT_FALSE(fs::exists(bundle / "screenshot.png"));  // nothing is drawn headless
    struct stat st{};
    ASSERT_EQ(stat((bundle / "recording.jsonl").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // it holds a copy of the store
    EXPECT_NE(ReadFile(bundle / "log.txt").find("a bug report is written"), std::string::npos);
    ASSERT_EQ(Game(dir, "--replay " + bundle.string() + " --headless --dump " + (dir / "again.json").string(), &err), 0) << err;
    EXPECT_TRUE(ReadFile(dir / "run.json") == ReadFile(dir / "again.json")) << "the dumps differ";

    // The pause window's button wrote one too, in the user data, closed at its own frame.
    const fs::path reports = dir / "data" / "outpost" / "bug-reports";
    ASSERT_TRUE(fs::is_directory(reports));
    const fs::path report = fs::directory_iterator(reports)->path();
    const std::string recording = ReadFile(report / "recording.jsonl");
    const auto end = nlohmann::json::parse(recording.substr(recording.rfind("{\"end\"")));
    EXPECT_NEAR(end["end"].get<double>(), 2.3 * 60, 2);
    ASSERT_EQ(Game(dir, "--replay " + report.string() + " --headless", &err), 0) << err;
    EXPECT_NE(err.find("the recorded game asked for a bug report at frame"), std::string::npos) << err;
}

TEST(ReplayShell, AReplayDrawnOffscreenWritesEveryNthFrameOnTheScreenItWasPlayedOn) {
    TempDir dir;
    std::string err;
    ASSERT_EQ(Game(dir, "--headless --seconds 1 --record " + (dir / "run.jsonl").string() + " --dump " + (dir / "run.json").string(),
                   &err),
              0)
        << err;
    const fs::path pictures = dir / "pictures" / "new";  // made by the replay
    ASSERT_EQ(Game(dir, "--replay " + (dir / "run.jsonl").string() + " --offscreen --frames-to " + pictures.string() +
                            " --frames-every 20 --frames-from 0.5 --dump " + (dir / "again.json").string(),
                   &err),
              0)
        << err;
    // frames 40 and 60 of the 60: every 20th from half a second on
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(pictures)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"frame-000001.png", "frame-000002.png"}));
    // a headless recording's screen is the 1080 x 1920 reference screen (PNG: width, height at 16)
    const std::string png = ReadFile(pictures / "frame-000001.png");
    ASSERT_GE(png.size(), 24u);
    auto word = [&](size_t at) {
        return (uint32_t(uint8_t(png[at])) << 24) | (uint32_t(uint8_t(png[at + 1])) << 16) | (uint32_t(uint8_t(png[at + 2])) << 8) |
               uint8_t(png[at + 3]);
    };
    EXPECT_EQ(word(16), 1080u);
    EXPECT_EQ(word(20), 1920u);
    // drawing it changed nothing of the game
    EXPECT_TRUE(ReadFile(dir / "run.json") == ReadFile(dir / "again.json")) << "the dumps differ";
}

// The last fingerprint of a recording, changed in one part with its sum made to match: what
// a run that went another way would have written.
std::string WithLastFingerprintChanged(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    std::map<uint32_t, uint32_t> parts;
    size_t last = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto j = nlohmann::json::parse(lines[i]);
        if (!j.contains("sum")) continue;
        last = i;
        for (const auto& k : j.value("gone", nlohmann::json::array())) parts.erase(std::stoul(k.get<std::string>(), nullptr, 16));
        for (const auto& [k, h] : j["set"].items()) parts[std::stoul(k, nullptr, 16)] = std::stoul(h.get<std::string>(), nullptr, 16);
    }
    auto j = nlohmann::json::parse(lines[last]);
    const std::string key = j["set"].begin().key();
    parts[std::stoul(key, nullptr, 16)] ^= 1;
    j["set"][key] = fmt::format("{:08x}", parts[std::stoul(key, nullptr, 16)]);
    j["sum"] = fmt::format("{:016x}", Fingerprint::Sum(parts));
    lines[last] = j.dump();
    std::string out;
    for (const auto& l : lines) out += l + "\n";
    return out;
}

TEST(ReplayShell, WhatAReplaySaysOfADamagedFileAnotherBuildAndADrift) {
    TempDir dir;
    std::ofstream(dir / "play.jsonl") << kPlayAndReport;
    const fs::path rec = dir / "run.jsonl";
    std::string err;
    ASSERT_EQ(Game(dir, "--headless --seconds 2.5 --script " + (dir / "play.jsonl").string() + " --record " + rec.string() +
                            " --dump " + (dir / "run.json").string(),
                   &err),
              0)
        << err;
    const std::string good = ReadFile(rec);

    // cut short: exit 2 and one line naming the file and what is wrong
    std::ofstream(dir / "cut.jsonl") << good.substr(0, good.rfind("{\"end\""));
    EXPECT_EQ(Game(dir, "--replay " + (dir / "cut.jsonl").string() + " --headless", &err), 2);
    EXPECT_EQ(err, "outpost: " + (dir / "cut.jsonl").string() + ": cut short: it has no closing line (it holds 150 frames)\n");

    // another build: said, and played on to the same end
    std::string other = good;
    other.replace(other.find("\"build\":\"") + 9, 0, "another ");
    std::ofstream(dir / "other.jsonl") << other;
    EXPECT_EQ(Game(dir, "--replay " + (dir / "other.jsonl").string() + " --headless --dump " + (dir / "other.json").string(), &err), 0);
    EXPECT_NE(err.find("was recorded by build 'another "), std::string::npos) << err;
    EXPECT_TRUE(ReadFile(dir / "other.json") == ReadFile(dir / "run.json"));

    // a drift: stopped at the fingerprint that differs, exit 5
    std::ofstream(dir / "drift.jsonl") << WithLastFingerprintChanged(good);
    EXPECT_EQ(Game(dir, "--replay " + (dir / "drift.jsonl").string() + " --headless", &err), 5);
    EXPECT_NE(err.find("the replay parted from its recording at frame 150 (2.500 s): "), std::string::npos) << err;
}

}  // namespace
}  // namespace outpost::testing
