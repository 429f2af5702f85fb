// Damaged and strange store files: the real game starts on every one of them. A file it
// cannot use is kept aside byte for byte (never overwritten) with one stderr line naming it,
// and a fresh store takes its place; a file it can use is used as it is, without a word.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "StoreFiles.h"

namespace outpost::testing {
namespace {

namespace fs = std::filesystem;

struct StoreCase {
    const char* name;
    std::function<void(const fs::path&)> make;
    bool damaged;  // must be kept aside and replaced by a fresh store
    // What the game must read, and what must be in the file: for a store the game uses, the
    // store itself; for a damaged one, the fresh store with what could be read of it.
    std::function<void(const fs::path&, const Started&)> check;
    // For a damaged store: the level the game starts at, 1 when nothing of it could be read.
    int carriedLevel = 1;
};

std::ostream& operator<<(std::ostream& o, const StoreCase& c) { return o << c.name; }

class DamagedStore : public ::testing::TestWithParam<StoreCase> {};

TEST_P(DamagedStore, TheGameStartsAndNothingIsLost) {
    const StoreCase& c = GetParam();
    TempDir dir;
    const fs::path store = dir / "prefs.sqlite";
    c.make(store);
    if (::testing::Test::HasFatalFailure()) return;
    const std::string before = fs::exists(store) ? ReadBytes(store) : std::string();

    const Started s = StartGame(store, dir.path());
    ASSERT_EQ(s.exitCode, 0) << s.err;
    ASSERT_FALSE(s.dump.is_null()) << "no dump written";
    const auto copies = DamagedCopies(dir.path());
    if (c.damaged) {
        ASSERT_EQ(copies.size(), 1u) << s.err;
        const std::string kept = ReadBytes(copies[0]);
        EXPECT_TRUE(kept == before) << "the damaged store was not kept as it was (" << kept.size() << " bytes of "
                                    << before.size() << ")";
        EXPECT_EQ(std::count(s.err.begin(), s.err.end(), '\n'), 1) << s.err;
        EXPECT_NE(s.err.find(store.string()), std::string::npos) << s.err;
        EXPECT_NE(s.err.find(copies[0].string()), std::string::npos) << s.err;
        // A fresh store in its place, with every row that could still be read, which the next
        // start takes as it is.
        EXPECT_EQ(s.numberWave, c.carriedLevel);
        EXPECT_EQ(RawValue(store, keys::NumberWave), "integer " + std::to_string(c.carriedLevel));
        if (c.check) c.check(store, s);
        const Started again = StartGame(store, dir.path());
        EXPECT_EQ(again.exitCode, 0);
        EXPECT_EQ(again.err, "");
        EXPECT_EQ(DamagedCopies(dir.path()).size(), 1u);
    } else {
        EXPECT_TRUE(copies.empty()) << s.err;
        EXPECT_EQ(s.err, "");
        if (c.check) c.check(store, s);
    }
}

const StoreCase kCases[] = {
    {"ZeroLength", [](const fs::path& f) { WriteBytes(f, ""); }, false,
     [](const fs::path& f, const Started& s) {
         // a kill during the first start-up can leave this: it is a fresh install
         EXPECT_EQ(s.numberWave, 1);
         EXPECT_EQ(s.allAttempts, 1);
         EXPECT_EQ(RawValue(f, keys::NumberWave), "integer 1");
     }},
    {"NoFileYet", [](const fs::path&) {}, false,
     [](const fs::path& f, const Started& s) {
         EXPECT_EQ(s.numberWave, 1);
         EXPECT_EQ(RawValue(f, keys::AllAttempts), "integer 1");
     }},
    {"TruncatedToItsHeader",
     [](const fs::path& f) {
         GameStore(f, 10);
         fs::resize_file(f, 60);
     },
     true, nullptr},
    {"TruncatedMidTable",
     [](const fs::path& f) {
         GameStore(f, 3000);  // several pages of rows
         ASSERT_GT(fs::file_size(f), 8u * 4096);
         fs::resize_file(f, 2 * 4096 + 1000);
     },
     true, nullptr},
    {"RandomBytes", [](const fs::path& f) { WriteBytes(f, RandomBytes(8192, 1)); }, true, nullptr},
    {"SqliteHeaderThenGarbage",
     [](const fs::path& f) {
         GameStore(f, 500);
         std::string bytes = ReadBytes(f);
         const std::string noise = RandomBytes(bytes.size() - 4096, 2);
         bytes.replace(4096, noise.size(), noise);  // page 1 intact, every other page noise
         WriteBytes(f, bytes);
     },
     true, nullptr},
    {"SqliteWithoutTheTable", [](const fs::path& f) { Sql(f, "CREATE TABLE scores(name TEXT, points INTEGER)"); },
     true, nullptr},
    {"TableWithAnotherLayout",
     [](const fs::path& f) {
         Sql(f, "CREATE TABLE prefs(key TEXT, value INTEGER); INSERT INTO prefs VALUES('NumberWave', 5)");
     },
     true, nullptr},
    // Objects the game never makes beside its table: each could change what a commit does.
    {"TriggerThatDeletesRows",
     [](const fs::path& f) {
         GameStore(f, 10);
         Sql(f, "CREATE TRIGGER wipe AFTER INSERT ON prefs BEGIN DELETE FROM prefs WHERE key <> NEW.key; END");
     },
     true, nullptr, 4},
    {"TriggerThatRewritesValues",
     [](const fs::path& f) {
         GameStore(f, 0);
         Sql(f, "CREATE TRIGGER cap BEFORE UPDATE ON prefs BEGIN SELECT RAISE(IGNORE); END");
     },
     true, nullptr, 4},
    {"AnotherIndexOnTheTable",
     [](const fs::path& f) {
         GameStore(f, 10);
         Sql(f, "CREATE INDEX by_value ON prefs(value)");
     },
     true, nullptr, 4},
    {"AViewBesideTheTable",
     [](const fs::path& f) {
         GameStore(f, 0);
         Sql(f, "CREATE VIEW money AS SELECT value FROM prefs WHERE key = 'Money'");
     },
     true, nullptr, 4},
    {"AnotherTableBesideIt",
     [](const fs::path& f) {
         GameStore(f, 0);
         Sql(f, "CREATE TABLE notes(text TEXT)");
     },
     true, nullptr, 4},
    // One row or one object the game never makes costs only itself: the rows that read as the
    // game's are carried into the fresh store.
    {"ARowOfATypeTheGameNeverWrites",
     [](const fs::path& f) {
         GameStore(f, 10);
         Sql(f, "PRAGMA ignore_check_constraints=1; INSERT INTO prefs VALUES('LevelDamage', 'bool', 2)");
     },
     true,
     [](const fs::path& f, const Started& s) {
         EXPECT_EQ(s.allAttempts, 9);
         EXPECT_EQ(RawValue(f, "currentResourceSite9"), "integer 9");
         EXPECT_EQ(RawValue(f, keys::DamageResistance), "real 1.5");
         EXPECT_NE(s.err.find("with the 13 keys that could still be read"), std::string::npos) << s.err;
     },
     4},
    {"ANewerVersionsExtraColumn",
     [](const fs::path& f) {
         Sql(f,
             "CREATE TABLE prefs(key TEXT PRIMARY KEY, type TEXT NOT NULL CHECK (type IN ('int','float')), "
             "value NOT NULL, changed INTEGER);"
             "INSERT INTO prefs VALUES('NumberWave', 'int', 6, 0), ('Money', 'int', 120, 0)");
     },
     true, [](const fs::path& f, const Started&) { EXPECT_EQ(RawValue(f, keys::Money), "integer 120"); }, 6},
    {"WithoutRowid",
     [](const fs::path& f) {
         Sql(f,
             "CREATE TABLE prefs(key TEXT PRIMARY KEY, type TEXT NOT NULL CHECK (type IN ('int','float')), "
             "value NOT NULL) WITHOUT ROWID; INSERT INTO prefs VALUES('NumberWave', 'int', 7)");
     },
     true, nullptr, 7},
    // Made by a program with a collation of its own: this SQLite cannot even check it. Not the
    // machine's trouble: the file is not one the game can use.
    {"AnIndexWithACollationTheGameDoesNotKnow",
     [](const fs::path& f) {
         GameStore(f, 0);
         sqlite3* db = nullptr;
         ASSERT_EQ(sqlite3_open(f.c_str(), &db), SQLITE_OK);
         sqlite3_create_collation(db, "weird", SQLITE_UTF8, nullptr,
                                  [](void*, int an, const void* a, int bn, const void* b) {
                                      const int n = std::memcmp(a, b, static_cast<size_t>(std::min(an, bn)));
                                      return n != 0 ? n : an - bn;
                                  });
         EXPECT_EQ(sqlite3_exec(db, "CREATE INDEX w ON prefs(key COLLATE weird)", nullptr, nullptr, nullptr),
                   SQLITE_OK);
         sqlite3_close(db);
     },
     true, nullptr, 4},
    {"TruncatedAtAPageBoundary",
     [](const fs::path& f) {
         GameStore(f, 3000);
         ASSERT_GT(fs::file_size(f), 16u * 4096);
         fs::resize_file(f, 12 * 4096);
     },
     true,
     [](const fs::path& f, const Started& s) {
         // The rows on the pages that are left; the level is on one of the first.
         EXPECT_EQ(s.allAttempts, 9);
         EXPECT_EQ(RawValue(f, "currentResourceSite0"), "integer 0");
     },
     4},
    // Keys are text: a blob that would read as a key's text is not that key.
    {"ABlobKeyBesideTheTextKey",
     [](const fs::path& f) {
         GameStore(f, 0);
         Sql(f, "INSERT INTO prefs VALUES(CAST('NumberWave' AS BLOB) || x'0041', 'int', 50)");
     },
     false,
     [](const fs::path& f, const Started& s) {
         EXPECT_EQ(s.numberWave, 4);
         EXPECT_EQ(RawValue(f, keys::NumberWave), "integer 4");
     }},
    {"ABlobKeyAlone",
     [](const fs::path& f) {
         GameStore(f, 0);
         Sql(f,
             "DELETE FROM prefs WHERE key = 'NumberWave';"
             "INSERT INTO prefs VALUES(CAST('NumberWave' AS BLOB), 'int', 50)");
     },
     false, [](const fs::path&, const Started& s) { EXPECT_EQ(s.numberWave, 1); }},
    {"StaleJournalOfNoise",
     [](const fs::path& f) {
         GameStore(f, 10);
         fs::path wal = f;
         wal += "-wal";
         WriteBytes(wal, RandomBytes(20000, 3));
     },
     false,
     [](const fs::path& f, const Started& s) {
         // SQLite ignores a journal whose checksums do not hold; the progress is all there
         EXPECT_EQ(s.numberWave, 4);
         EXPECT_EQ(s.allAttempts, 9);
         EXPECT_EQ(RawValue(f, "currentResourceSite9"), "integer 9");
     }},
    {"IntReadAsFloatAndBack",
     [](const fs::path& f) {
         GameStore(f, 0);
         Sql(f,
             "UPDATE prefs SET type = 'float', value = 6.75 WHERE key = 'NumberWave';"
             "UPDATE prefs SET type = 'int', value = 3 WHERE key = 'DamageResistance'");
     },
     false,
     [](const fs::path& f, const Started& s) {
         EXPECT_EQ(s.numberWave, 6);  // a float read as an integer: towards zero
         // the dump shows the store as loaded: each key keeps the type it was stored with
         EXPECT_EQ(s.dump["prefs"]["NumberWave"]["type"], "float");
         EXPECT_EQ(s.dump["prefs"]["DamageResistance"]["type"], "int");
         EXPECT_EQ(RawValue(f, keys::NumberWave), "real 6.75");  // read, not rewritten
         Prefs p;
         ASSERT_TRUE(p.Open(f));
         EXPECT_EQ(p.GetFloat(keys::DamageResistance), 3.0f);
         EXPECT_EQ(p.GetFloat(keys::NumberWave), 6.75f);
         p.SetInt(keys::NumberWave, p.GetInt(keys::NumberWave));  // and back, as the game would
         EXPECT_EQ(p.GetFloat(keys::NumberWave), 6.0f);
     }},
    {"ValuesOutOfAnySaneRange",
     [](const fs::path& f) {
         GameStore(f, 0);
         Sql(f,
             "UPDATE prefs SET value = -5 WHERE key = 'NumberWave';"
             "UPDATE prefs SET value = -2147483648 WHERE key = 'AllAttempts';"
             "INSERT INTO prefs VALUES('Money', 'int', 1099511627776);"       // 2^40
             "INSERT INTO prefs VALUES('Resources', 'int', -1e300);"
             "INSERT INTO prefs VALUES('Health', 'float', 1e300);"
             "INSERT INTO prefs VALUES('IndexSkin', 'int', 'seven');"
             "INSERT INTO prefs VALUES('CurrentBuild', 'int', x'00ff');");
     },
     false,
     [](const fs::path& f, const Started& s) {
         EXPECT_EQ(s.numberWave, 1);
         EXPECT_EQ(s.allAttempts, 1);
         // the damaged values stay in the file until the game writes those keys itself
         EXPECT_EQ(RawValue(f, keys::NumberWave), "integer -5");
         EXPECT_EQ(RawValue(f, keys::AllAttempts), "integer -2147483648");
         Prefs p;
         ASSERT_TRUE(p.Open(f));
         EXPECT_EQ(p.GetInt(keys::Money), 2147483647);      // clamped into the int range
         // the hero reads a negative carried count as 0 and saves its counters at start
         EXPECT_EQ(p.GetInt(keys::Resources), 0);
         EXPECT_TRUE(std::isinf(p.GetFloat(keys::Health)));
         EXPECT_FALSE(p.HasKey(keys::IndexSkin));             // not a number: as if missing
         // not a number either: missing, so the hero creates it with its default
         EXPECT_EQ(p.GetInt(keys::CurrentBuild), 0);
     }},
};

INSTANTIATE_TEST_SUITE_P(Files, DamagedStore, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace outpost::testing
