/*
 * Runs the built program as a child process on a temporary scene, script and preference file, then
 * judges it by what it leaves behind: the exit status, the analytics lines, the dumped scene and
 * the two output streams. A second test calls the configuration reader in-process and captures its
 * stderr. Both check that configuration values stay out of the text they inspect, while the name
 * of a bad field or script outcome may appear.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "TestWorld.h"
#include "monetisation/AdsConfig.h"
#include "ChildProcess.h"

namespace outpost::testing {
namespace {

namespace fs = std::filesystem;

// The shipped program, headless, with the start-up component and the level controller: the
// banner is created, shown and reported, the analytics file is written at quit, and neither
// the output nor the analytics carry the ad configuration.
TEST(AdsHeadless, BannerReportedToAnalyticsFileAtQuitWithoutTheConfiguration) {
    TempDir dir;
    std::ofstream(dir / "scene.json") << R"({ "layers": ["Default", "UI"], "objects": [
      { "name": "AdsSdkManager", "components": [ { "type": "AdsSdkManager" } ] },
      { "name": "AppEvents", "components": [ { "type": "AppEvents" } ] },
      { "name": "LevelController", "components": [ { "type": "WaveController" } ] } ] })";
    // One outcome the program knows and one it does not, whose complaint is looked for in stderr
    // further down. The dump at 4 s falls inside the 5 s run, so the scene is written while the
    // banner is still up.
    std::ofstream(dir / "run.jsonl") << R"({"t":0.5,"ad":"reward"})"
                                     << "\n"
                                     << R"({"t":0.6,"ad":"sometimes"})"
                                     << "\n"
                                     << R"({"t":4,"dump":")" << (dir / "mid.json").string() << "\"}\n";
    // XDG_DATA_HOME moves the user data folder under the temporary directory, which is why the
    // analytics file is expected below data/outpost.
    const std::string cmd = "XDG_DATA_HOME=" + (dir / "data").string() + " " + ChildCommand(OUTPOST_BINARY) +
                            " --headless --seconds 5 --prefs " + (dir / "p.sqlite").string() + " --scene " +
                            (dir / "scene.json").string() + " --script " + (dir / "run.jsonl").string() +
                            " >" + (dir / "out").string() + " 2>" + (dir / "err").string();
    const int rc = std::system(cmd.c_str());
    // std::system returns a wait status, not an exit code; WEXITSTATUS means something only once
    // WIFEXITED holds.
    ASSERT_TRUE(WIFEXITED(rc));
    ASSERT_EQ(WEXITSTATUS(rc), 0) << ReadBytes(dir / "err");

    const fs::path file = dir / "data" / "outpost" / "analytics.jsonl";
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    std::vector<std::string> seen;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        const auto j = nlohmann::ordered_json::parse(line);
        // Flattening each line to four fields lets one vector comparison check content, order and
        // the absence of further events.
        seen.push_back(j["event"].get<std::string>() + " " + j["params"]["ad_type"].get<std::string>() + " " +
                       j["params"]["placement"].get<std::string>() + " " +
                       j["params"]["result"].get<std::string>());
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"video_ads_available banner game success",
                                              "video_ads_started banner game start",
                                              "video_ads_watch banner game watched"}));

    const auto mid = nlohmann::json::parse(ReadBytes(dir / "mid.json"));
    bool banner = false;
    for (const auto& o : mid["objects"])
        banner |= o["path"] == "LocalAdBanner/Strip" && o["active"].get<bool>();
    EXPECT_TRUE(banner) << "the banner strip is a UI object of the scene";

    const std::string err = ReadBytes(dir / "err");
    EXPECT_NE(err.find("ad outcome 'sometimes'"), std::string::npos) << err;
    // Identifiers and key are configuration that no output shows.
    World w(WorldOptions{OUTPOST_ASSETS});
    const AdsConfig& cfg = AdsConfig::Get(w);
    // Searching for an empty string succeeds at position 0, so an empty value would fail each
    // search below for the wrong reason; the assertion names the real cause first.
    for (const std::string& secret : {cfg.sdkKey, cfg.rewarded, cfg.interstitial, cfg.banner}) {
        ASSERT_FALSE(secret.empty());
        for (const fs::path& f : {dir / "out", dir / "err", dir / "mid.json", file})
            EXPECT_EQ(ReadBytes(f).find(secret), std::string::npos) << f;
    }
}

TEST(AdsHeadless, ABadConfigurationNamesTheFieldButNotTheValue) {
    TempDir dir;
    // The bad interstitial has 16 characters like its accepted neighbours, so its letters and not
    // its length make it fail.
    std::ofstream(dir / "ads.json") << R"({ "sdkKey": "short_key_value", "adUnits": { "android": {
        "rewarded": "0123456789abcdef", "interstitial": "NOTHEX0123456789", "banner": "0123456789abcdef" } } })";
    ::testing::internal::CaptureStderr();
    const AdsConfig cfg = AdsConfig::Read((dir / "ads.json").string(), "android");
    const std::string err = ::testing::internal::GetCapturedStderr();
    // A rejected field is left empty while a valid one beside it is kept.
    EXPECT_TRUE(cfg.sdkKey.empty());
    EXPECT_TRUE(cfg.interstitial.empty());
    EXPECT_EQ(cfg.rewarded, "0123456789abcdef");
    EXPECT_NE(err.find("$.sdkKey"), std::string::npos);
    EXPECT_NE(err.find("$.adUnits.android.interstitial"), std::string::npos);
    EXPECT_EQ(err.find("short_key_value"), std::string::npos);
    EXPECT_EQ(err.find("NOTHEX"), std::string::npos);
}

}  // namespace
}  // namespace outpost::testing
