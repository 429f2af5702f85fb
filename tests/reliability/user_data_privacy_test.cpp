// What the game keeps for the player (the store, analytics.jsonl, the analytics user id, the
// navigation mesh cache) is the player's own under any umask: owner-only folders and files,
// all in the one user data folder.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "StoreFiles.h"
#include "platform/services/Device.h"

namespace outpost::testing {
namespace {

unsigned Mode(const fs::path& p) {
    struct stat st {};
    ::lstat(p.c_str(), &st);
    return st.st_mode & 07777;
}

class UserDataPrivacy : public ::testing::TestWithParam<const char*> {};

TEST_P(UserDataPrivacy, EveryFolderIs0700AndEveryFile0600) {
    TempDir dir;
    // Not there yet: the game makes every missing level of it.
    const fs::path base = dir / "home";
    const fs::path data = base / "data";
    // The game's scene with its ground a centimetre higher: no shipped mesh fits it, so the mesh
    // is built and its cache written, as on a first start without one.
    std::string scene = ReadBytes(fs::path(OUTPOST_ASSETS) / "scenes" / "main.json");
    const std::string ground = R"("name": "Ground", "layer": "Ground", "position": [0, -0.5, 35])";
    ASSERT_NE(scene.find(ground), std::string::npos);
    scene.replace(scene.find(ground), ground.size(), R"("name": "Ground", "layer": "Ground", "position": [0, -0.49, 35])");
    std::ofstream(dir / "main.json") << scene;
    const Started s = StartGame(
        {}, dir.path(), std::string("umask ") + GetParam() + "; XDG_DATA_HOME='" + data.string() + "'",
        "--frames 30 --scene '" + (dir / "main.json").string() + "'");
    ASSERT_EQ(s.exitCode, 0) << s.err;
    EXPECT_EQ(s.err, "");
    const fs::path folder = data / "outpost";
    for (const char* file : {"prefs.sqlite", "analytics.jsonl", "analytics-user-id"})
        EXPECT_TRUE(fs::is_regular_file(folder / file)) << file;
    int caches = 0;
    for (auto& e : fs::directory_iterator(folder / "navmesh")) caches += e.path().extension() == ".bin";
    EXPECT_EQ(caches, 1);

    EXPECT_EQ(Mode(base), 0700u);
    for (auto& e : fs::recursive_directory_iterator(base)) {
        const unsigned want = e.is_directory() ? 0700u : 0600u;
        EXPECT_EQ(Mode(e.path()), want) << e.path() << " is " << std::oct << Mode(e.path());
    }
}

INSTANTIATE_TEST_SUITE_P(Umask, UserDataPrivacy, ::testing::Values("000", "022", "277"),
                         [](const auto& info) { return std::string("Umask") + info.param; });

TEST(UserDataPrivacyOlderFiles, AnAnalyticsUserIdLeftReadableIsKeptAndMadeOwnerOnly) {
    TempDir dir;
    const std::string id = "0b0c5c3e-8f25-4d6e-9a4b-3f1d2c7e9a10";
    std::ofstream(dir / "analytics-user-id") << id << "\n";
    fs::permissions(dir / "analytics-user-id", fs::perms(0644));
    Device device;
    device.Configure(dir.path(), true);
    EXPECT_EQ(device.AnalyticsUserId(), id);
    EXPECT_EQ(Mode(dir / "analytics-user-id"), 0600u);
    EXPECT_EQ(ReadBytes(dir / "analytics-user-id"), id + "\n");
}

}  // namespace
}  // namespace outpost::testing
