#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "TestWorld.h"

namespace outpost::testing {
namespace {

namespace fs = std::filesystem;

// The game played by its autopilot in a process of its own, as the README shows it, on one
// store and one user-data folder (where the analytics land).
struct GameRun {
    int code = -1;
    std::string out, err;
};

GameRun PlayLevels(const TempDir& dir, const std::string& name, int levels) {
    const fs::path out = dir / (name + ".out"), err = dir / (name + ".err");
    const std::string cmd = "env XDG_DATA_HOME=" + (dir / "data").string() + " " + ChildCommand(OUTPOST_BINARY) +
                            " --headless --autopilot --levels " + std::to_string(levels) + " --seed 7 --prefs " +
                            (dir / "prefs.sqlite").string() + " >" + out.string() + " 2>" + err.string();
    const int rc = std::system(cmd.c_str());
    return {WIFEXITED(rc) ? WEXITSTATUS(rc) : -1, ReadBytes(out), ReadBytes(err)};
}

std::vector<nlohmann::json> AnalyticsLines(const TempDir& dir) {
    std::vector<nlohmann::json> lines;
    std::ifstream in(dir / "data" / "outpost" / "analytics.jsonl");
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(nlohmann::json::parse(line));
    return lines;
}

// The level records of one run: level number → its "level_start" and "level_finish" records.
struct LevelRecords {
    std::map<int, std::vector<nlohmann::json>> starts, finishes;
};

LevelRecords LevelsOf(const std::vector<nlohmann::json>& lines, size_t from) {
    LevelRecords r;
    for (size_t i = from; i < lines.size(); ++i) {
        const std::string event = lines[i]["event"];
        const nlohmann::json& p = lines[i]["params"];
        if (event == "level_start") r.starts[p["level_number"].get<int>()].push_back(p);
        if (event == "level_finish") r.finishes[p["level_number"].get<int>()].push_back(p);
    }
    return r;
}

// The buildings whose sites completed, in the order they first did (one that falls in battle
// leaves its site again, and may be built once more).
std::vector<std::string> BuiltInOrder(const std::vector<nlohmann::json>& lines) {
    std::vector<std::string> built;
    const std::string prefix = "open_new_buildings_";
    for (const auto& l : lines)
        if (l["event"] == "tutorial") {
            const std::string step = l["params"]["step_name"];
            if (step.rfind(prefix, 0) != 0) continue;
            const std::string name = step.substr(prefix.size());
            if (std::find(built.begin(), built.end(), name) == built.end()) built.push_back(name);
        }
    return built;
}

// The buildings went up in the guided order: the sites as the guidance shows them one after
// another, and the armoury, which the guidance's levelling hand shows or not by what the hero
// carries at the time, anywhere after the exchanger.
void ExpectGuidedOrder(const std::vector<std::string>& built, const std::vector<std::string>& guided) {
    const auto without = [](std::vector<std::string> v) {
        std::erase(v, std::string("Armoury"));
        return v;
    };
    const std::vector<std::string> sites = without(built), guidedSites = without(guided);
    ASSERT_LE(sites.size(), guidedSites.size());
    for (size_t i = 0; i < sites.size(); ++i) EXPECT_EQ(sites[i], guidedSites[i]) << i;
    const auto at = [&](const char* name) { return std::find(built.begin(), built.end(), name) - built.begin(); };
    if (at("Armoury") < static_cast<long>(built.size())) {
        EXPECT_GT(at("Armoury"), at("Exchanger"));
    }
}

// Checks a level's records in one run: one start and one win, with the keys and values the
// level controller reports; a lost attempt adds one "Lose" finish and one start more.
void ExpectOneLevel(const LevelRecords& r, int level) {
    SCOPED_TRACE("level " + std::to_string(level));
    ASSERT_TRUE(r.finishes.count(level)) << "no level_finish";
    int wins = 0, loses = 0;
    for (const auto& f : r.finishes.at(level)) {
        EXPECT_EQ(f["level_name"], "01_name");
        EXPECT_EQ(f["level_loop"], 1);
        (f["result"] == "Win" ? wins : loses) += 1;
        EXPECT_TRUE(f["result"] == "Win" || f["result"] == "Lose") << f.dump();
    }
    EXPECT_EQ(wins, 1);
    ASSERT_TRUE(r.starts.count(level)) << "no level_start";
    EXPECT_EQ(r.starts.at(level).size(), static_cast<size_t>(1 + loses));
    for (const auto& s : r.starts.at(level)) {
        EXPECT_EQ(s["level_name"], "01_name");
        EXPECT_EQ(s["level_loop"], 1);
        EXPECT_EQ(s.size(), 4u) << s.dump();  // level_number, level_name, level_count, level_loop
    }
    // The attempt count the win reports is the one its last start reported.
    EXPECT_EQ(r.finishes.at(level).back()["level_count"], r.starts.at(level).back()["level_count"]);
}

int StoredInt(const TempDir& dir, const std::string& key) {
    auto world = MakeWorld(dir / "prefs.sqlite");
    return world->prefs.GetInt(key);
}

// A site's saved state once its building went up: 1 standing, 2 fallen in battle since and a
// site again.
bool SavedAsBuilt(const TempDir& dir, const std::string& building) {
    const int state = StoredInt(dir, "Build" + building);
    return state == 1 || state == 2;
}

// From a fresh install to the start of level 3, in two processes: the first wins level 1 from
// nothing (the privacy window, the guided start, the first barracks and its places), the second
// starts from the store the first left and wins level 2. Debug builds take a few minutes.
TEST(AutopilotRun, FromAFreshInstallToLevelThreeInTwoProcesses) {
    TempDir dir;
    const GameRun first = PlayLevels(dir, "first", 1);
    ASSERT_EQ(first.code, 0) << first.out << first.err;
    EXPECT_NE(first.out.find("level 1: won in "), std::string::npos) << first.out;
    EXPECT_EQ(first.err, "");

    std::vector<nlohmann::json> lines = AnalyticsLines(dir);
    const size_t firstRun = lines.size();
    const LevelRecords one = LevelsOf(lines, 0);
    ExpectOneLevel(one, 1);
    // The win starts the next level's timer, which reports its start at once.
    ASSERT_TRUE(one.starts.count(2));
    EXPECT_EQ(one.starts.at(2).size(), 1u);
    EXPECT_FALSE(one.finishes.count(2));

    // The guided sequence, built in its order as far as it went; each of them saved as built.
    const std::vector<std::string> guided = {"Mine", "Exchanger", "Armoury", "Barracks", "Turret", "Hospital"};
    const std::vector<std::string> built = BuiltInOrder(lines);
    ASSERT_GE(built.size(), 4u) << "the first barracks wins level 1";
    ASSERT_LE(built.size(), guided.size());
    ExpectGuidedOrder(built, guided);
    for (const std::string& b : built) EXPECT_TRUE(SavedAsBuilt(dir, b)) << b;
    EXPECT_EQ(StoredInt(dir, "PrivacyPolicy"), 1);
    // The first skin was chosen and confirmed on its window: the one worn is unlocked.
    EXPECT_EQ(StoredInt(dir, "ConfirmSkin"), 1);
    EXPECT_EQ(StoredInt(dir, "UnlockedSkin" + std::to_string(StoredInt(dir, "IndexSkin"))), 1);
    EXPECT_EQ(StoredInt(dir, "NumberWave"), 2);
    const int attempts = StoredInt(dir, "AllAttempts");
    EXPECT_EQ(one.starts.at(2)[0]["level_count"], attempts);

    // A second process continues from the store.
    const GameRun second = PlayLevels(dir, "second", 1);
    ASSERT_EQ(second.code, 0) << second.out << second.err;
    EXPECT_NE(second.out.find("level 2: won in "), std::string::npos) << second.out;
    EXPECT_EQ(second.out.find("level 1:"), std::string::npos) << second.out;
    lines = AnalyticsLines(dir);
    const LevelRecords two = LevelsOf(lines, firstRun);
    EXPECT_FALSE(two.starts.count(1));
    EXPECT_FALSE(two.finishes.count(1));
    // Level 2's attempt was reported started by the first process, at its win; the second
    // goes on with the same attempt and does not report it again.
    // (Only a lose in the second run, which ends that attempt's play, reports a start again.)
    size_t startsInTwo = two.starts.count(2) ? two.starts.at(2).size() : 0, losesInTwo = 0;
    if (two.finishes.count(2))
        for (const auto& f : two.finishes.at(2)) losesInTwo += f["result"] == "Lose";
    EXPECT_EQ(startsInTwo, losesInTwo) << "level_start reported again for the same attempt";
    ExpectOneLevel(LevelsOf(lines, 0), 2);
    ASSERT_TRUE(two.starts.count(3));
    EXPECT_EQ(two.starts.at(3).size(), 1u);
    EXPECT_EQ(StoredInt(dir, "NumberWave"), 3);
    // Whatever else was built went up in the guided order, the barracks level 2 opened joining
    // the end of it (the army may win before the autopilot has built them all).
    std::vector<std::string> order = guided;
    order.push_back("MeleeBarracks");
    const std::vector<std::string> all = BuiltInOrder(lines);
    ASSERT_GE(all.size(), built.size());
    ASSERT_LE(all.size(), order.size());
    ExpectGuidedOrder(all, order);
    for (const std::string& b : all) EXPECT_TRUE(SavedAsBuilt(dir, b)) << b;
    for (const std::string& o : order)
        if (std::find(all.begin(), all.end(), o) == all.end()) {
            EXPECT_EQ(StoredInt(dir, "Build" + o), 0) << o;
        }
}

// The autopilot stops with a clear line and a failing code when it cannot reach its goal.
TEST(AutopilotRun, ARunThatEndsBeforeTheGoalSaysSoAndFails) {
    TempDir dir;
    const std::string cmd = "env XDG_DATA_HOME=" + (dir / "data").string() + " " + ChildCommand(OUTPOST_BINARY) +
                            " --headless --autopilot --levels 2 --seconds 5 --prefs " + (dir / "prefs.sqlite").string() +
                            " >" + (dir / "out").string() + " 2>" + (dir / "err").string();
    const int rc = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(rc));
    EXPECT_EQ(WEXITSTATUS(rc), 4);
    EXPECT_EQ(ReadBytes(dir / "err"), "outpost: autopilot: the run ended with 0 of 2 levels won\n");
}

}  // namespace
}  // namespace outpost::testing
