#pragma once

// Store files for the reliability tests: made as the game or a player's tools would make
// them, read back as SQLite sees them, and the real game started on them.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TestWorld.h"
#include "level/SaveKeys.h"
#include "ChildProcess.h"

namespace outpost::testing {

namespace fs = std::filesystem;

inline void WriteBytes(const fs::path& f, const std::string& bytes) {
    std::ofstream(f, std::ios::binary) << bytes;
}

inline std::string RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xff);
    return s;
}

inline void Sql(const fs::path& f, const std::string& sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(f.c_str(), &db), SQLITE_OK);
    char* err = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err), SQLITE_OK) << (err ? err : "") << "\n"
                                                                                << sql;
    sqlite3_free(err);
    sqlite3_close(db);
}

// A store as the game writes it, closed cleanly (its journal folded into the file).
inline void GameStore(const fs::path& f, int extraKeys) {
    Prefs p;
    ASSERT_TRUE(p.Open(f));
    p.SetInt(keys::NumberWave, 4);
    p.SetInt(keys::AllAttempts, 9);
    p.SetFloat(keys::DamageResistance, 1.5f);
    for (int i = 0; i < extraKeys; ++i) p.SetInt("currentResourceSite" + std::to_string(i), i);
    ASSERT_TRUE(p.Commit());
}

// The value a row holds in the file, as SQLite sees it ("int 4", "real 2.75", "text abc").
inline std::string RawValue(const fs::path& f, const std::string& key) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(f.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    std::string out = "missing";
    sqlite3_prepare_v2(db, "SELECT typeof(value), value FROM prefs WHERE key = ?", -1, &st, nullptr);
    sqlite3_bind_text(st, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    if (sqlite3_step(st) == SQLITE_ROW)
        out = std::string(reinterpret_cast<const char*>(sqlite3_column_text(st, 0))) + " " +
              reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

struct Started {
    int exitCode = -1;
    std::string err;
    nlohmann::json dump;
    int numberWave = 0;
    int allAttempts = 0;
};

// Runs the real game for a few frames on `store`; `shell` goes before the command line (a
// umask, variables of the environment), `args` after it.
inline Started StartGame(const fs::path& store, const fs::path& dir, const std::string& shell = {},
                         const std::string& args = "--frames 3") {
    Started s;
    const fs::path dump = dir / "dump.json";
    fs::remove(dump);
    // The timeout only ends a run that hangs on what it was given; the game never needs it.
    const int rc = std::system((shell + " timeout 60 " + ChildCommand(OUTPOST_BINARY) + " --headless " + args +
                                (store.empty() ? std::string() : " --prefs '" + store.string() + "'") +
                                " --dump '" + dump.string() + "' 2>'" + (dir / "err.txt").string() + "'")
                                   .c_str());
    s.exitCode = WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    s.err = ReadBytes(dir / "err.txt");
    if (fs::exists(dump)) {
        std::ifstream in(dump);
        s.dump = nlohmann::json::parse(in);
        for (const auto& o : s.dump["objects"])
            if (o.contains("waveController")) {
                s.numberWave = o["waveController"]["numberWave"];
                s.allAttempts = o["waveController"]["allAttempts"];
            }
    }
    return s;
}

inline std::vector<fs::path> DamagedCopies(const fs::path& dir) {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.find(".damaged-") != std::string::npos && name.find("-wal") == std::string::npos &&
            name.find("-shm") == std::string::npos)
            out.push_back(e.path());
    }
    return out;
}

}  // namespace outpost::testing
