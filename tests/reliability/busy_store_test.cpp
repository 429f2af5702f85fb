// A store that another program holds (another copy of the game, a backup tool, the sqlite3
// shell) is busy, not damaged: it is never moved aside, the game reads what it can, and no
// frame waits for the other program. The other program here is a real second process.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>

#include "LockHolder.h"
#include "StoreFiles.h"
#include "ChildProcess.h"

namespace outpost::testing {
namespace {

struct BusyCase {
    const char* name;
    bool rollbackJournal;  // a store last written by a tool in SQLite's older journal
    const char* lock;      // what the other program holds: "write" or "exclusive"
    bool readable;         // the game can still read the store while it is held
};

std::ostream& operator<<(std::ostream& o, const BusyCase& c) {
    return o << c.name;
}

class BusyStore : public ::testing::TestWithParam<BusyCase> {};

TEST_P(BusyStore, IsNeverMovedAsideAndNoFrameWaitsForIt) {
    const BusyCase& c = GetParam();
    TempDir dir;
    const fs::path store = dir / "prefs.sqlite";
    GameStore(store, 10);
    if (c.rollbackJournal) Sql(store, "PRAGMA journal_mode=DELETE");
    LockHolder holder(store, c.lock);
    ASSERT_TRUE(holder.Held());

    ::testing::internal::CaptureStderr();
    auto w = MakeWorld(store);
    EXPECT_TRUE(w->prefs.MovedAside().empty());
    EXPECT_TRUE(DamagedCopies(dir.path()).empty());
    EXPECT_EQ(w->prefs.IsOpen(), c.readable);
    // What could be read is the player's progress; what could not is the defaults, in memory.
    EXPECT_EQ(w->prefs.GetInt(keys::NumberWave), c.readable ? 4 : 0);

    w->prefs.SetInt(keys::NumberWave, 5);
    const auto start = std::chrono::steady_clock::now();
    Step(w->scene(), 5);
    // Waiting for the lock, as opening does, would take this long for every frame.
    EXPECT_LT(std::chrono::steady_clock::now() - start, Prefs::kOpenWait);
    EXPECT_EQ(w->prefs.DirtyCount(), 1u);  // kept for a later commit

    holder.Release();
    Step(w->scene(), 1);
    if (!c.readable) w.reset();  // a run that read nothing never writes over the store
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find(store.string()), std::string::npos) << err;
    EXPECT_NE(err.find("held by another program"), std::string::npos) << err;
    EXPECT_EQ(RawValue(store, keys::NumberWave), c.readable ? "integer 5" : "integer 4");
    EXPECT_EQ(RawValue(store, keys::AllAttempts), "integer 9");
    EXPECT_EQ(RawValue(store, "LockHolder"), "missing");  // the other program's own write was rolled back
    EXPECT_TRUE(DamagedCopies(dir.path()).empty());
}

const BusyCase kBusyCases[] = {
    {"WriteTransaction", false, "write", true},
    {"WriteTransactionOnARollbackJournal", true, "write", true},
    {"ExclusiveLock", false, "exclusive", false},
    {"ExclusiveLockOnARollbackJournal", true, "exclusive", false},
};

INSTANTIATE_TEST_SUITE_P(Held, BusyStore, ::testing::ValuesIn(kBusyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BusyStoreOpen, ALockLetGoOfWhileOpeningIsWaitedForWithoutAWord) {
    TempDir dir;
    const fs::path store = dir / "prefs.sqlite";
    GameStore(store, 0);
    LockHolder holder(store, "exclusive", 300);
    ASSERT_TRUE(holder.Held());
    ::testing::internal::CaptureStderr();
    auto w = MakeWorld(store);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(w->prefs.IsOpen());
    EXPECT_TRUE(w->prefs.MovedAside().empty());
    EXPECT_EQ(w->prefs.GetInt(keys::NumberWave), 4);
}

TEST(BusyStoreQuit, WaitsForTheOtherProgramAndSavesEverything) {
    TempDir dir;
    const fs::path store = dir / "prefs.sqlite";
    GameStore(store, 0);
    auto w = MakeWorld(store);
    LockHolder holder(store, "write", 300);
    ASSERT_TRUE(holder.Held());
    ::testing::internal::CaptureStderr();
    w->prefs.SetInt(keys::NumberWave, 6);
    w->prefs.SetFloat(keys::DamageResistance, 2.5f);
    Step(w->scene(), 2);
    EXPECT_EQ(w->prefs.DirtyCount(), 2u);
    w.reset();  // a clean quit: the last commit waits for the holder to let go
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(RawValue(store, keys::NumberWave), "integer 6");
    EXPECT_EQ(RawValue(store, keys::DamageResistance), "real 2.5");
}

TEST(BusyStoreFirstStart, TwoCopiesOfTheGameOnOneNewStoreShareIt) {
    // Started together on a path with neither file nor folder: each makes them as the other
    // does. Repeated, since the copies meet at a different moment each time.
    for (int round = 0; round < 6; ++round) {
        TempDir dir;
        const fs::path store = dir / "data" / "prefs.sqlite";
        std::string cmd;
        for (int copy = 0; copy < 3; ++copy) {
            const std::string n = std::to_string(copy);
            // Their own user data as well, fresh each round: the copies then also build and
            // write the navigation cache together, and nothing left by other runs speaks up.
            cmd += "(XDG_DATA_HOME='" + (dir / "user").string() + "' timeout 60 " + ChildCommand(OUTPOST_BINARY) +
                   " --headless --frames 20 --prefs '" + store.string() + "' 2>'" + (dir / ("err" + n)).string() +
                   "'; echo $? >'" + (dir / ("rc" + n)).string() + "') & ";
        }
        ASSERT_EQ(std::system((cmd + "wait").c_str()), 0);
        for (int copy = 0; copy < 3; ++copy) {
            const std::string n = std::to_string(copy);
            EXPECT_EQ(ReadBytes(dir / ("rc" + n)), "0\n") << "round " << round << " copy " << n;
            // The one thing a copy may say: a commit met the other copy's and goes on trying.
            const std::string err = ReadBytes(dir / ("err" + n));
            const bool onlyBusy =
                err.empty() || (std::count(err.begin(), err.end(), '\n') == 1 &&
                                err.find("held by another program; saving goes on trying") != std::string::npos);
            EXPECT_TRUE(onlyBusy) << "round " << round << " copy " << n << ": " << err;
        }
        EXPECT_TRUE(DamagedCopies(dir / "data").empty()) << "round " << round;
        EXPECT_EQ(RawValue(store, keys::NumberWave), "integer 1") << "round " << round;
    }
}

}  // namespace
}  // namespace outpost::testing
