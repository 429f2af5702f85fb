/*
 * Checks the key-value store a world carries: typed reads and defaults, persistence through an
 * SQLite file, batching of writes by frame, and recovery from a file that is no database. Tests
 * that need persistence open a world on a file in a temporary folder, write through its prefs, let
 * a frame or an explicit commit store the values, and then read them back through a second world
 * or a separate SQLite connection.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "TestWorld.h"
#include "platform/services/Prefs.h"

namespace outpost::testing {
namespace {

namespace fs = std::filesystem;

TEST(Prefs, PresenceTellsAMissingKeyFromAStoredZero) {
    Prefs p;
    EXPECT_FALSE(p.HasKey("Money"));
    EXPECT_EQ(p.GetInt("Money"), 0);
    EXPECT_EQ(p.GetFloat("DamageResistance"), 0.0f);
    p.SetInt("Money", 0);
    EXPECT_TRUE(p.HasKey("Money"));
    EXPECT_FALSE(p.HasKey("money"));  // exact keys
    EXPECT_FALSE(p.HasKey("Money "));
    p.SetFloat("DamageResistance", 1.5f);
    EXPECT_EQ(p.GetFloat("DamageResistance"), 1.5f);
    // The other type reads as its number.
    EXPECT_EQ(p.GetInt("DamageResistance"), 1);
    // The reverse direction: a stored int 3 reads as 3.0f, while 1.5f above lost its fraction and
    // read as 1.
    p.SetInt("Level", 3);
    EXPECT_EQ(p.GetFloat("Level"), 3.0f);
}

TEST(Prefs, ValuesSurviveANewWorldExactly) {
    TempDir dir;
    const fs::path file = dir / "prefs.sqlite";
    {
        // The inner scope destroys this world before the second one opens the same file, so the
        // values below can come only from disk.
        auto w = MakeWorld(file);
        w->prefs.SetInt("NumberWave", 7);
        w->prefs.SetInt("Big", 2147483647);
        // Written as a subtraction because the literal 2147483648 does not fit an int, so negating
        // it would not be an int expression.
        w->prefs.SetInt("Low", -2147483647 - 1);
        // One third has no exact binary form, so the equality check after reloading fails if
        // storage rounds the float at all.
        w->prefs.SetFloat("DamageResistance", 1.0f / 3.0f);
        w->prefs.SetInt("currentResourceSite A", 12);  // formed keys carry authored names as they are
        w->scene().Frame(1.0f / 60);  // the end of the frame commits
    }
    auto w = MakeWorld(file);
    EXPECT_TRUE(w->prefs.MovedAside().empty());
    EXPECT_EQ(w->prefs.GetInt("NumberWave"), 7);
    EXPECT_EQ(w->prefs.GetInt("Big"), 2147483647);
    EXPECT_EQ(w->prefs.GetInt("Low"), -2147483647 - 1);
    EXPECT_EQ(w->prefs.GetFloat("DamageResistance"), 1.0f / 3.0f);
    EXPECT_EQ(w->prefs.GetInt("currentResourceSite A"), 12);
    EXPECT_EQ(w->prefs.All().size(), 5u);
}

TEST(Prefs, OneTransactionPerFrameAndNoneWhenNothingChanged) {
    TempDir dir;
    auto w = MakeWorld(dir / "p.sqlite");
    Scene& s = w->scene();
    s.Frame(1.0f / 60);
    // The baseline is taken after a first frame, so any commit made while starting up stays out of
    // the comparison.
    const uint64_t before = w->prefs.CommitCount();
    for (int i = 0; i < 50; ++i) w->prefs.SetInt("K" + std::to_string(i), i);
    w->prefs.SetFloat("F", 2.5f);
    // Fifty ints and one float, all under new keys, make 51 pending entries.
    EXPECT_EQ(w->prefs.DirtyCount(), 51u);
    s.Frame(1.0f / 60);
    EXPECT_EQ(w->prefs.CommitCount(), before + 1);
    EXPECT_EQ(w->prefs.DirtyCount(), 0u);
    s.Frame(1.0f / 60);
    w->prefs.SetInt("K3", 3);  // the same value: nothing to write
    s.Frame(1.0f / 60);
    EXPECT_EQ(w->prefs.CommitCount(), before + 1);

    // What the frame committed is on disk for any other reader, before the world closes.
    sqlite3* db = nullptr;
    // A second, read-only connection opens while the world is still alive, so rows held only in
    // the world's memory would be missing from its count.
    ASSERT_EQ(sqlite3_open_v2((dir / "p.sqlite").c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT count(*) FROM prefs", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(st, 0), 51);
    sqlite3_finalize(st);
    sqlite3_close(db);
}

TEST(Prefs, ADamagedStoreIsMovedAsideNeverOverwritten) {
    TempDir dir;
    const fs::path file = dir / "prefs.sqlite";
    const std::string garbage = "this is not a database, but it is someone's progress\n";
    {
        // The temporary stream closes at the end of this statement, which flushes the garbage
        // before the world opens the file.
        std::ofstream(file, std::ios::binary) << garbage;
    }
    ::testing::internal::CaptureStderr();
    auto w = MakeWorld(file);
    const std::string err = ::testing::internal::GetCapturedStderr();
    ASSERT_FALSE(w->prefs.MovedAside().empty());
    EXPECT_NE(err.find(file.string()), std::string::npos) << err;
    // One newline means the whole report is a single line.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    std::ifstream kept(w->prefs.MovedAside(), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), garbage);
    // The fresh store works and persists.
    w->prefs.SetInt("NumberWave", 2);
    // No frame runs in this test, so the write is committed by hand.
    EXPECT_TRUE(w->prefs.Commit());
    // Closes the first world before the same path is opened again.
    w.reset();
    auto again = MakeWorld(file);
    EXPECT_EQ(again->prefs.GetInt("NumberWave"), 2);
    EXPECT_TRUE(again->prefs.MovedAside().empty());
}

}  // namespace
}  // namespace outpost::testing
