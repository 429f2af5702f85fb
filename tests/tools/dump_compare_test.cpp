/*
 * Runs the dump comparison program as a child process on a table of small edits and checks what a
 * caller sees: its exit code and its printed text. For each case the second dump is made from the
 * first by replacing one piece of text, and the analytics record is swapped whole. Both pairs of
 * files go into a temporary directory, and the program's standard output is caught in a file there
 * and searched for the expected phrase.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "ChildProcess.h"
#include "TestWorld.h"

namespace outpost::testing {
namespace {

// The comparison of two processors' runs: what must be identical, what may differ a little.
TEST(DumpCompare, SameOutcomeWithinTheToleranceOnly) {
    // The cases edit this as plain text, so its spacing, line breaks and number spelling matter:
    // writing -3.0 as -3 here would leave the position cases with nothing to replace.
    const std::string base = R"({"time": 2.5, "frame": 150, "objects": [
        {"path": "Hero", "active": true, "position": [1.5, 0.25, -3.0]},
        {"path": "Canvas/Top/LevelText", "active": true, "position": [0.0, 0.0, 0.0], "text": "Level 1"}],
        "prefs": {"Resources": {"type": "int", "value": 6}, "Volume": {"type": "float", "value": 0.5}}})";
    const std::string record = R"({"event":"tutorial","params":{"step_name":"open_new_buildings_Mine"},"time":"2026-01-01T00:00:00.000Z"})";
    struct Case {
        const char* name;
        std::string from, to;  // a text of `base` and what it becomes in the second dump
        std::string secondRecord;
        int exit;
        const char* says;
    };
    // With the default tolerance of 0.001, a shift of 0.0002 passes and one of 0.01 fails. The
    // 0.0000001 change under "prefs" fails all the same, because numbers there must be equal.
    const Case cases[] = {
        {"the same run", "", "", record, 0, "largest position difference 0 m"},
        {"a position a little apart", "-3.0]", "-3.0002]", record, 0, "difference 0.0002 m (.objects[Hero].position[2])"},
        {"a position too far apart", "-3.0]", "-3.01]", record, 1, "differ by more than the tolerance"},
        {"a text", "Level 1", "Level 2", record, 1, "differs: .objects[Canvas/Top/LevelText].text"},
        {"a flag", "\"active\": true, \"position\": [1.5", "\"active\": false, \"position\": [1.5", record, 1,
         "differs: .objects[Hero].active"},
        {"a whole number", "\"frame\": 150", "\"frame\": 151", record, 1, "differs: .frame"},
        {"saved progress a hair apart", "\"value\": 0.5", "\"value\": 0.5000001", record, 1, "(saved progress)"},
        {"an object missing", ",\n        {\"path\": \"Canvas/Top/LevelText\", \"active\": true, \"position\": [0.0, 0.0, 0.0], \"text\": \"Level 1\"}", "",
         record, 1, "differs: .objects: 2 and 1 entries"},
        {"a record at another time", "", "", R"({"event":"tutorial","params":{"step_name":"open_new_buildings_Mine"},"time":"2027-05-05T10:00:00.000Z"})",
         0, "largest position difference 0 m"},
        {"a record of another step", "", "", R"({"event":"tutorial","params":{"step_name":"open_new_buildings_Barracks"},"time":"2026-01-01T00:00:00.000Z"})",
         1, "differs: analytics[0].params.step_name"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        std::string second = base;
        if (!c.from.empty()) {
            // Only the first match is replaced. A `from` that no longer occurs stops the whole
            // test here, before replace is given an invalid position.
            const size_t at = second.find(c.from);
            ASSERT_NE(at, std::string::npos) << c.name;
            second.replace(at, c.from.size(), c.to);
        }
        // Each stream is a temporary that closes at the end of its statement, so the files are
        // complete before the child reads them.
        std::ofstream(dir / "a.json") << base;
        std::ofstream(dir / "b.json") << second;
        std::ofstream(dir / "a.jsonl") << record << "\n";
        std::ofstream(dir / "b.jsonl") << c.secondRecord << "\n";
        const std::string cmd = ChildCommand(OUTPOST_DUMP_COMPARE) + " " + (dir / "a.json").string() + " " +
                                (dir / "b.json").string() + " " + (dir / "a.jsonl").string() + " " +
                                (dir / "b.jsonl").string() + " >" + (dir / "out").string();
        // The result is a wait status, not the exit code, and WEXITSTATUS has a meaning only once
        // WIFEXITED holds.
        const int rc = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(rc)) << c.name;
        const std::string out = ReadBytes(dir / "out");
        EXPECT_EQ(WEXITSTATUS(rc), c.exit) << c.name << "\n" << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.name << "\n" << out;
    }
}

}  // namespace
}  // namespace outpost::testing
