/*
 * Checks the analytics service that buffers events in memory and appends them to a file as one
 * JSON object per line when asked to send. Two tests drive the service directly with a fixed
 * clock, one on the normal path and one with a folder that cannot be created. The last runs it
 * inside a whole world and follows the buffer as level events, going to the background and
 * shutdown empty it.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "TestWorld.h"
#include "monetisation/AppEvents.h"
#include "platform/services/JsonLinesAnalytics.h"

namespace outpost::testing {
namespace {

namespace fs = std::filesystem;

// Parsing throws on a broken line, so a returned list means each line was a whole JSON document.
// The ordered type keeps the keys as written, and a file that cannot be opened gives an empty
// list.
std::vector<nlohmann::ordered_json> ReadLines(const fs::path& file) {
    std::vector<nlohmann::ordered_json> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) out.push_back(nlohmann::ordered_json::parse(line));
    return out;
}

JsonLinesAnalytics::Clock FixedClock() {
    // 1700000000123 ms after the epoch is 2023-11-14T22:13:20.123Z, the time expected in the
    // written line.
    return [] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(1700000000123)); };
}

TEST(JsonLinesAnalytics, AppendsOrderedLinesToAnOwnerOnlyFileWhenAskedToSend) {
    TempDir dir;
    const fs::path data = dir / "user";  // made on first write
    JsonLinesAnalytics sdk(data, FixedClock());
    AnalyticsParams p;
    p.Set("level_number", 2);
    p.Set("level_name", std::string("01_name"));
    // Set last although it sorts first, so a writer that ordered keys alphabetically would fail
    // the comparison below.
    p.Set("a_last_key", 0);
    sdk.ReportEvent("level_start", p);
    EXPECT_FALSE(fs::exists(data / "analytics.jsonl")) << "buffered until the game asks";
    sdk.SendEventsBuffer();
    struct stat st {};
    ASSERT_EQ(::stat((data / "analytics.jsonl").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    sdk.ReportEvent("tutorial", AnalyticsParams{});
    sdk.SendEventsBuffer();
    const auto lines = ReadLines(data / "analytics.jsonl");
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].dump(),
              R"({"event":"level_start","params":{"level_number":2,"level_name":"01_name","a_last_key":0},)"
              R"("time":"2023-11-14T22:13:20.123Z"})");
    EXPECT_EQ(lines[1]["params"], nlohmann::ordered_json::object());
}

TEST(JsonLinesAnalytics, AWriteFailureIsSaidOnceAndKeepsTheEvents) {
    TempDir dir;
    std::ofstream(dir / "file") << "x";
    JsonLinesAnalytics sdk(dir / "file" / "sub", FixedClock());  // a folder under a file: never writable
    ::testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i) {
        sdk.ReportEvent("tutorial", AnalyticsParams{});
        sdk.SendEventsBuffer();
    }
    const std::string err = ::testing::internal::GetCapturedStderr();
    // Three failed sends, one line of complaint: the newlines are counted to show the message is
    // not repeated.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("analytics.jsonl"), std::string::npos);
    // Nothing reached the disk, so all three events are still waiting for a later send.
    EXPECT_EQ(sdk.BufferedCount(), 3u);
}

TEST(JsonLinesAnalytics, TheWorldSendsAtLevelEventsAtBackgroundAndAtQuit) {
    TempDir dir;
    const fs::path file = dir / "analytics.jsonl";
    {
        // The world lives in this inner block, so leaving it stands for quitting the game.
        WorldOptions o;
        o.assetsDir = OUTPOST_ASSETS;
        o.userDataDir = dir.path();
        World world(o);
        RegisterEngineTypes(world);
        RegisterGameTypes(world);
        world.scene().LoadFromString(R"({ "objects": [ { "name": "A" } ] })");
        AppEvents::Tutorial(world, "open_new_buildings_Mine");
        EXPECT_FALSE(fs::exists(file));
        AppEvents::LevelStartEvent(world, 1, "01_name", 0, 1);
        // The level event sends the whole buffer, so the tutorial event that was waiting goes out
        // with it.
        EXPECT_EQ(ReadLines(file).size(), 2u);
        AppEvents::Leveleing(world, "increase_hp");
        world.scene().BroadcastBackground(true);
        EXPECT_EQ(ReadLines(file).size(), 3u);
        AppEvents::Leveleing(world, "increase_armour");
    }
    const auto lines = ReadLines(file);
    // The fourth event had no send request after it; it is written when the world is destroyed.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0]["event"], "tutorial");
    EXPECT_EQ(lines[1]["event"], "level_start");
    EXPECT_EQ(lines[3]["params"]["leveling_name"], "increase_armour");
}

}  // namespace
}  // namespace outpost::testing
