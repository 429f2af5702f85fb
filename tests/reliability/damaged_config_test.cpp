/*
 * Starts a copy of the game with one bad config file at a time and checks that it ends with exit
 * code 1 and a single stderr line that names the file and the fault. Each case has its own
 * temporary folder, where Install lays out the executable and its assets before the test replaces
 * or removes one config file. The game runs through the shell with its output sent to files there,
 * which are read once it has ended.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "TestWorld.h"
#include "ChildProcess.h"

namespace outpost::testing {
namespace {

namespace fs = std::filesystem;

// The game finds its assets next to its executable: a copy of the game (a hard link) beside
// assets whose config folder holds the damaged file, the rest being the real assets.
struct Install {
    // The assets folder must exist already, since neither the links nor the copy below create
    // their parent.
    explicit Install(const TempDir& dir) : exe(dir / "outpost") {
        const fs::path real = OUTPOST_ASSETS;
        std::error_code ec;
        fs::create_hard_link(OUTPOST_BINARY, exe, ec);
        // A hard link cannot cross file systems, so a temporary folder on another one gets a real
        // copy.
        if (ec) fs::copy_file(OUTPOST_BINARY, exe);
        for (const char* sub : {"scenes", "templates", "audio"}) fs::create_directory_symlink(real / sub, dir / "assets" / sub);
        // Copied, not linked like the other folders: the test deletes and rewrites files in here,
        // and through a link that would change the real assets.
        fs::copy(real / "config", dir / "assets" / "config");
    }
    fs::path exe;
};

TEST(DamagedConfig, StopsTheGameWithExitOneNamingTheFile) {
    // Every bracket is closed, so the text is valid JSON and only its depth of 100000 is at fault.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    struct Case {
        const char* name;
        const char* file;
        std::string text;  // empty: the file is removed
        const char* expect;
    };
    const Case cases[] = {
        {"ads not JSON", "ads.json", "{ \"sdkKey\": ", "ads.json: the file is not valid JSON"},
        {"ads nested too deep", "ads.json", deep, "ads.json: the file nests lists and objects too deep"},
        {"ads key of the wrong form", "ads.json", R"({ "sdkKey": "short", "adUnits": {} })",
         "ads.json: $.sdkKey is missing or not 86 letters"},
        {"ads missing", "ads.json", "", "ads.json: the file cannot be read"},
        {"ad network not JSON", "local_ad_network.json", "{ fillRate: 1 }", "local_ad_network.json: not valid JSON"},
        {"ad network nested too deep", "local_ad_network.json", deep, "local_ad_network.json: lists and objects nest"},
        {"ad network out of range", "local_ad_network.json", R"({ "fillRate": 2 })",
         "local_ad_network.json: \"fillRate\" must be a number from 0 to 1"},
        {"store link not a web address", "links.json",
         R"({ "storeLink": "market://details?id=a", "privacyPolicy": "https://a.example/p" })",
         "links.json: $.storeLink is missing or not an http(s) address"},
        {"links missing", "links.json", "", "links.json: the file cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        fs::create_directories(dir / "assets");
        Install game(dir);
        const fs::path file = dir / "assets" / "config" / c.file;
        fs::remove(file);
        if (!c.text.empty()) std::ofstream(file) << c.text;
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the game starts.
        std::ofstream(dir / "scene.json") << R"({ "objects": [ { "name": "A" } ] })";
        const std::string cmd = "XDG_DATA_HOME=" + (dir / "data").string() + " " + ChildCommand(game.exe.string()) +
                                " --headless --frames 2 --prefs " + (dir / "p.sqlite").string() + " --scene " +
                                (dir / "scene.json").string() + " >" + (dir / "out").string() + " 2>" +
                                (dir / "err").string();
        const int rc = std::system(cmd.c_str());
        // The exit code means something only after a normal exit. A crash that the shell reports
        // itself arrives as 128 plus the signal, such as 139 for a segmentation fault, and fails
        // the check for 1.
        ASSERT_TRUE(WIFEXITED(rc));
        const std::string err = ReadBytes(dir / "err");
        EXPECT_EQ(WEXITSTATUS(rc), 1) << err;
        EXPECT_NE(err.find(c.expect), std::string::npos) << err;
        // The first newline must be the last character. Empty output would pass this line, with
        // npos on both sides, so the search above is what demands a message.
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    }
}

}  // namespace
}  // namespace outpost::testing
