/*
 * Starts the built game as a child process and judges it only from outside, by its exit code, its
 * stderr text and the JSON dumps it writes. Each test writes its input files into its own TempDir,
 * passes their paths to RunGame, and then reads back what the run left there. Nothing is shared
 * between the tests.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>

#include "TestWorld.h"
#include "ChildProcess.h"

namespace outpost::testing {
namespace {

namespace fs = std::filesystem;

// The shell splits `args`, so paths in it must hold no spaces. `err` is filled only when `errFile`
// is given too; otherwise it keeps its old text.
int RunGame(const std::string& args, std::string* err = nullptr, const fs::path& errFile = {}) {
    std::string cmd = ChildCommand(OUTPOST_BINARY) + " " + args;
    if (!errFile.empty()) cmd += " 2>" + errFile.string();
    const int rc = std::system(cmd.c_str());
    if (err && !errFile.empty()) {
        std::ifstream in(errFile);
        *err = std::string(std::istreambuf_iterator<char>(in), {});
    }
    // std::system returns a wait status, not the exit code: on Linux an exit with 2 arrives as
    // 512, and WEXITSTATUS turns it back into 2. Any other ending gives -1, which no test expects.
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

nlohmann::json Read(const fs::path& f) {
    std::ifstream in(f);
    return nlohmann::json::parse(in);
}

// The result points into `dump`, which must outlive it and must have an "objects" array; null when
// no object has that path.
const nlohmann::json* FindObject(const nlohmann::json& dump, const std::string& path) {
    for (const auto& o : dump["objects"])
        if (o["path"] == path) return &o;
    return nullptr;
}

TEST(HeadlessShell, ScriptInDumpOut) {
    TempDir dir;
    {
        // The dump at 1.0 s stands before the key at 0.5 s, so the script is not in time order.
        // Each temporary stream closes at its semicolon, so the file is complete before the game
        // starts.
        std::ofstream(dir / "run.jsonl") << "// first a dump mid-run, then quit\n"
                                         << R"({"t":1.0,"dump":")" << (dir / "mid.json").string() << "\"}\n"
                                         << R"({"t":0.5,"key":"W","down":true})" << "\n"
                                         << R"({"t":2.5,"quit":true})" << "\n";
    }
    const std::string args = "--headless --seconds 10 --prefs " + (dir / "p.sqlite").string() + " --script " +
                             (dir / "run.jsonl").string() + " --dump " + (dir / "end.json").string();
    ASSERT_EQ(RunGame(args), 0);
    const auto mid = Read(dir / "mid.json");
    const auto end = Read(dir / "end.json");
    // The tolerance is slightly more than one frame of 1/60 s, about 0.0167.
    EXPECT_NEAR(mid["time"].get<double>(), 1.0, 0.02);
    EXPECT_EQ(mid["settings"]["targetFrameRate"], -1);  // not yet at 1 s
    EXPECT_NEAR(end["time"].get<double>(), 2.5, 0.02);  // quit stopped the 10 s run
    EXPECT_EQ(end["settings"]["targetFrameRate"], 60);
    EXPECT_EQ(end["settings"]["vSyncCount"], 0);
    const auto* text = FindObject(end, "Canvas/Top/LevelText");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ((*text)["text"], "Level 1");
    EXPECT_TRUE((*text)["active"].get<bool>());
    EXPECT_EQ(end["prefs"]["NumberWave"]["type"], "int");
    EXPECT_EQ(end["prefs"]["NumberWave"]["value"], 1);

    // The same inputs give the same dump.
    const std::string again = "--headless --seconds 10 --prefs " + (dir / "q.sqlite").string() + " --script " +
                              (dir / "run.jsonl").string() + " --dump " + (dir / "again.json").string();
    // A store of its own, since the dump includes the prefs and the first run has already used
    // p.sqlite.
    ASSERT_EQ(RunGame(again), 0);
    EXPECT_EQ(Read(dir / "again.json"), end);
}

TEST(HeadlessShell, BadInputsFailWithOneClearLine) {
    TempDir dir;
    {
        // This is well-formed JSON, so the failure has to come from the unknown component type,
        // not from parsing.
        std::ofstream(dir / "bad.json") << R"({ "objects": [ { "name": "A", "components": [ { "type": "Nope" } ] } ] })";
        std::ofstream(dir / "bad.jsonl") << R"({"t":1,"pointer":"sideways"})" << "\n";
    }
    std::string err;
    EXPECT_EQ(RunGame("--headless --frames 1 --prefs " + (dir / "p.sqlite").string() + " --scene " +
                      (dir / "bad.json").string(),
                  &err, dir / "err1"),
              1);
    EXPECT_NE(err.find("bad.json: at $.objects[0].components[0] (object 'A'): unknown component type 'Nope'"),
              std::string::npos)
        << err;
    // A bad script exits with 2, like a bad option value below; the bad scene above exits with 1.
    EXPECT_EQ(RunGame("--headless --frames 1 --prefs " + (dir / "p.sqlite").string() + " --script " +
                      (dir / "bad.jsonl").string(),
                  &err, dir / "err2"),
              2);
    EXPECT_NE(err.find("bad.jsonl:1"), std::string::npos) << err;
    EXPECT_EQ(RunGame("--headless --frames nine", &err, dir / "err3"), 2);
    EXPECT_NE(err.find("--frames needs a whole number"), std::string::npos) << err;
}

}  // namespace
}  // namespace outpost::testing
