#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "TestWorld.h"
#include "autopilot/ScreenReader.h"
#include "hero/PlayerController.h"

namespace outpost::testing {
namespace {

namespace fs = std::filesystem;

int Play(const TempDir& dir, const std::string& name, const std::string& flags) {
    const std::string cmd = "env XDG_DATA_HOME=" + (dir / (name + "-data")).string() + " " +
                            ChildCommand(OUTPOST_BINARY) + " " + flags + " --prefs " + (dir / (name + ".sqlite")).string() +
                            " >" + (dir / (name + ".out")).string() + " 2>" + (dir / (name + ".err")).string();
    const int rc = std::system(cmd.c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

// Drawn runs on the software renderer take minutes under an emulator: the native builds (debug,
// clang, sanitizers) hold these tests. And a machine with no EGL display cannot draw at all.
bool CannotDraw(const TempDir& dir, const std::string& run, std::string& why) {
    if (!std::string(OUTPOST_EMULATOR).empty()) {
        why = "drawing under the emulator takes minutes; the native builds run this test";
        return true;
    }
    const std::string err = ReadBytes(dir / (run + ".err"));
    if (err.find("no display") == std::string::npos && err.find("no OpenGL") == std::string::npos) return false;
    why = "no EGL display can be made here: " + err;
    return true;
}

// A dump without what only a drawing run has: the surface's size (the camera's pixels, the
// canvases' scale) and the renderer's figures.
nlohmann::json GameOf(const fs::path& dump) {
    nlohmann::json d = nlohmann::json::parse(ReadBytes(dump));
    for (nlohmann::json& o : d["objects"]) {
        o.erase("canvasScale");
        if (o.contains("camera")) {
            o["camera"].erase("pixelRect");
            o["camera"].erase("render");
        }
    }
    return d;
}

// The analytics records of a run, the wall clock left out.
std::vector<nlohmann::json> Records(const TempDir& dir, const std::string& name) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(dir / (name + "-data") / "outpost" / "analytics.jsonl");
    for (std::string line; std::getline(in, line);) {
        if (line.empty()) continue;
        nlohmann::json l = nlohmann::json::parse(line);
        l.erase("time");
        lines.push_back(l);
    }
    return lines;
}

// The opening of level 1 as the autopilot plays it drawn offscreen (the privacy policy, a skin,
// the first sites, an exchange paid by an advertisement watched to its reward), and its input
// played again from the script it recorded, headless: the same game, to the last number of the
// dump and the last analytics record. Drawn runs used to wait for a press on an advertisement's
// close button where headless ones end it by themselves, and went another way from there. 70 s
// of play: the advertisement comes after a minute, and drawing on the software renderer takes
// most of the test's time.
TEST(DrawnRun, TheSameInputAtTheSameDtPlaysTheSameGameHeadlessAndOffscreen) {
    TempDir dir;
    std::string why;
    if (CannotDraw(dir, "none", why)) GTEST_SKIP() << why;
    const std::string common = "--dt 0.1 --seconds 70 --watchdog";
    const int drawn = Play(dir, "offscreen", "--offscreen --autopilot --seed 1 " + common + " --record-script " +
                                                 (dir / "input.jsonl").string() + " --dump " + (dir / "offscreen.json").string());
    if (CannotDraw(dir, "offscreen", why)) GTEST_SKIP() << why;
    ASSERT_EQ(drawn, 4) << ReadBytes(dir / "offscreen.err");  // the level is not over yet
    ASSERT_EQ(Play(dir, "headless", "--headless " + common + " --script " + (dir / "input.jsonl").string() + " --dump " +
                                        (dir / "headless.json").string()),
              0)
        << ReadBytes(dir / "headless.err");

    const auto records = Records(dir, "offscreen");
    const bool watched = std::any_of(records.begin(), records.end(), [](const nlohmann::json& r) {
        return r["event"] == "video_ads_watch";
    });
    EXPECT_TRUE(watched) << "the span played no advertisement to its reward";
    EXPECT_EQ(Records(dir, "headless"), records);
    const nlohmann::json offscreen = GameOf(dir / "offscreen.json"), headless = GameOf(dir / "headless.json");
    EXPECT_EQ(offscreen["frame"], 700);
    EXPECT_TRUE(headless == offscreen) << nlohmann::json::diff(offscreen, headless).dump().substr(0, 2000);
}

// An advertisement watched to its reward in a run nobody attends: the backup window's offer,
// claimed. Offscreen, as headless, the advertisement ends by itself after its reward (drawn
// runs used to wait for a press on its close button, and the screen stayed covered), so the
// same script leaves the same game.
TEST(DrawnRun, AnAdvertisementEndsByItselfOffscreenAsItDoesHeadless) {
    TempDir dir;
    std::string why;
    if (CannotDraw(dir, "none", why)) GTEST_SKIP() << why;
    {
        auto world = MakeWorld(dir / "base.sqlite", 1, {}, /*watchdog=*/false);
        for (const auto& [key, value] : std::vector<std::pair<const char*, int>>{
                 {"PrivacyPolicy", 1}, {"ConfirmSkin", 1}, {"BuildMine", 1}, {"currentResourceBuildMine", 6},
                 {"BuildBarracks", 1}, {"currentResourceBuildBarracks", 10}, {"CurrentBuild", 2}})
            world->prefs.SetInt(key, value);
        world->prefs.Commit();
    }
    for (const char* run : {"headless", "offscreen"}) fs::copy_file(dir / "base.sqlite", dir / (std::string(run) + ".sqlite"));
    {
        std::ofstream script(dir / "claim.jsonl");
        script << R"({"t":24,"click":"CallForBackupWindow/Panel/Claim"})" << "\n";
    }
    const std::string common = "--dt 0.1 --seconds 32 --watchdog --script " + (dir / "claim.jsonl").string();
    for (const char* run : {"headless", "offscreen"}) {
        const int code = Play(dir, run, std::string("--") + run + " " + common + " --dump " + (dir / (std::string(run) + ".json")).string());
        if (CannotDraw(dir, run, why)) GTEST_SKIP() << why;
        ASSERT_EQ(code, 0) << ReadBytes(dir / (std::string(run) + ".err"));
    }
    const nlohmann::json headless = GameOf(dir / "headless.json"), offscreen = GameOf(dir / "offscreen.json");
    const auto adShown = [](const nlohmann::json& dump) {
        for (const nlohmann::json& o : dump["objects"])
            if (o["path"] == "LocalAd") return o["active"].get<bool>();
        return false;
    };
    EXPECT_FALSE(adShown(offscreen));
    EXPECT_TRUE(headless == offscreen) << nlohmann::json::diff(offscreen, headless).dump().substr(0, 2000);
}

// What the hero carries rides on its back, and the autopilot takes deposits from what is on the
// deposits' layer: the carried pieces are not there, or the hero "gathers" its own stack.
TEST(DrawnRun, TheCarriedStackIsNoDeposit) {
    TempDir dir;
    auto world = MakeWorld(dir / "prefs.sqlite");
    world->prefs.SetInt("Resources", 6);
    Scene& scene = world->scene();
    scene.Load(fs::path(OUTPOST_ASSETS) / "scenes" / "main.json");
    ASSERT_TRUE(PassFirstStart(scene));
    Step(scene, 30);
    const PlayerController* hero = scene.FindFirst<PlayerController>();
    ASSERT_NE(hero, nullptr);
    ASSERT_EQ(hero->resourceControllers.size(), 6u);
    const std::vector<const SceneObject*> deposits = autopilot::ScreenReader(scene).ShownOnLayer("Resource");
    EXPECT_FALSE(deposits.empty());  // the trees in view
    for (const SceneObject* d : deposits)
        for (const SceneObject* o = d; o; o = o->Parent()) EXPECT_NE(o, &hero->object()) << d->Path();
}

}  // namespace
}  // namespace outpost::testing
