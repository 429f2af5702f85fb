/*
 * Checks the per-minute memory log from three sides: the reading of this process's own memory,
 * headless runs inside the test process, and a run of the game binary as a child. The runs share
 * one path: a command line names a log in a fresh temporary folder, the run appends JSON lines to
 * it, and the file is read back once the run has returned.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "TestWorld.h"
#include "platform/app/App.h"
#include "platform/app/CommandLine.h"
#include "platform/app/MemoryLog.h"
#include "platform/app/ScriptPlayer.h"

namespace outpost::testing {
namespace {

// Parses each line by itself, so a blank or half-written line throws and fails the test. A file
// that cannot be opened gives an empty vector, which the callers' size checks catch.
std::vector<nlohmann::json> ReadLines(const std::filesystem::path& file) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

TEST(MemoryUse, ReadsResidentAndPeakOfThisProcess) {
    const auto use = ReadMemoryUse();
    ASSERT_TRUE(use.has_value());
    EXPECT_GT(use->residentKiB, 0);
    EXPECT_GE(use->peakKiB, use->residentKiB);
}

// A headless run of a few minutes of its clock writes one well-formed line a minute, at the
// minute, whatever the frame time; what was in the file stays.
TEST(MemoryLogRun, WritesOneLinePerMinuteOfTheRun) {
    struct Case {
        double seconds;
        float dt;
        // 60 / dt: at 0.25 s a frame, a minute is 240 frames.
        uint64_t framesPerMinute;
        // Whole minutes in the run: 239 s gives 3 and 59 s gives 0, while 180 s gives 3 because a
        // minute that ends with the run still counts.
        size_t lines;
    };
    for (const Case& c : {Case{180, 0.5f, 120, 3}, Case{239, 1.0f, 60, 3}, Case{59, 1.0f, 60, 0}, Case{300, 0.25f, 240, 5}}) {
        SCOPED_TRACE(::testing::Message() << c.seconds << " s at " << c.dt);
        TempDir dir;
        std::ofstream(dir / "memory.jsonl") << R"({"t":0,"note":"an earlier run"})" << "\n";
        auto world = MakeWorld();
        world->scene().LoadFromString(R"({ "objects": [ { "name": "A" } ] })");
        int asked = 0;
        // Counts its calls, so finding "minute 2" on the second line also shows that the label is
        // asked for once a line.
        world->runLabel = [&asked] { return "minute " + std::to_string(++asked); };
        CommandLine cmd;
        cmd.headless = true;
        cmd.seconds = c.seconds;
        cmd.dt = c.dt;
        cmd.memoryLog = dir / "memory.jsonl";
        ScriptPlayer script;
        ASSERT_EQ(RunHeadless(*world, cmd, script), 0);

        const std::vector<nlohmann::json> lines = ReadLines(dir / "memory.jsonl");
        ASSERT_EQ(lines.size(), c.lines + 1);
        EXPECT_EQ(lines[0]["note"], "an earlier run");
        for (size_t i = 1; i < lines.size(); ++i) {
            const nlohmann::json& l = lines[i];
            SCOPED_TRACE(l.dump());
            // Exact comparison works because these frame times are binary fractions or whole
            // seconds, whose sums carry no rounding.
            EXPECT_EQ(l["t"].get<double>(), 60.0 * double(i));
            EXPECT_EQ(l["frame"].get<uint64_t>(), c.framesPerMinute * i);
            EXPECT_GT(l["rssKiB"].get<int64_t>(), 0);
            EXPECT_GE(l["peakKiB"].get<int64_t>(), l["rssKiB"].get<int64_t>());
            EXPECT_EQ(l["label"], "minute " + std::to_string(i));
            // t, frame, rssKiB, peakKiB and label, and nothing else.
            EXPECT_EQ(l.size(), 5u);
        }
    }
}

TEST(MemoryLogRun, NoLabelWhenTheGameGivesNone) {
    TempDir dir;
    auto world = MakeWorld();
    world->scene().LoadFromString(R"({ "objects": [] })");
    world->runLabel = [] { return std::string(); };
    CommandLine cmd;
    cmd.headless = true;
    cmd.seconds = 60;
    cmd.dt = 1;
    cmd.memoryLog = dir / "memory.jsonl";
    ScriptPlayer script;
    ASSERT_EQ(RunHeadless(*world, cmd, script), 0);
    const auto lines = ReadLines(dir / "memory.jsonl");
    ASSERT_EQ(lines.size(), 1u);
    // An empty label drops the key altogether; it is not written as an empty string.
    EXPECT_FALSE(lines[0].contains("label"));
}

// The game's own run: the lines name the level, and a log that cannot be written stops the run
// before its first frame with one line on stderr.
TEST(MemoryLogRun, TheGameLabelsItsLinesWithTheLevel) {
    TempDir dir;
    const std::string base = ChildCommand(OUTPOST_BINARY) + " --headless --dt 1 --seconds 120 --prefs " +
                             (dir / "p.sqlite").string() + " --memory-log ";
    ASSERT_EQ(std::system((base + (dir / "memory.jsonl").string()).c_str()), 0);
    const auto lines = ReadLines(dir / "memory.jsonl");
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& l : lines) EXPECT_EQ(l["label"], "level 1");

    const std::string blocked = (dir / "no-such-folder" / "memory.jsonl").string();
    const int rc = std::system((base + blocked + " 2>" + (dir / "err").string()).c_str());
    // A child killed by a signal has no exit status; -1 then takes its place and the comparison
    // with 3 fails.
    EXPECT_EQ(WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, 3);
    EXPECT_EQ(ReadBytes(dir / "err"), "outpost: " + blocked + ": the memory log cannot be written\n");
}

}  // namespace
}  // namespace outpost::testing
