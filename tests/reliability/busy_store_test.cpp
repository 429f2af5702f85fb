// A store that another program holds (another copy of the game, a backup tool, the sqlite3
// shell) is busy, not damaged: it is never moved aside, the game reads what it can, and no
// frame waits for the other program. The other program here is a real second process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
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
    // The holder lets go of its transaction before it ends: closing as the store's last
    // connection, it still holds the file for a moment to fold the WAL into it (long enough,
    // on a slow machine, for a reader that does not wait to find it locked).
    holder.Release();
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

// Copies of the game on one store, each with its own key: the kill probe is the real shell
// with a writer whose object's name forms the keys it writes ("currentResource" + name).
struct Copies {
    TempDir dir;
    fs::path store = dir / "data" / "prefs.sqlite";

    std::string Name(int copy) const { return "Copy" + std::to_string(copy); }
    // The shell command of one copy, run in the background; its exit code and stderr are kept.
    std::string Command(int copy, int frames, const std::string& out = "/dev/null") const {
        const std::string n = std::to_string(copy);
        const fs::path scene = dir / ("scene" + n + ".json");
        std::ofstream(scene) << R"({ "objects": [ { "name": ")" << Name(copy)
                             << R"(", "components": [ { "type": "KillWriter" } ] } ] })" << "\n";
        return "(XDG_DATA_HOME='" + (dir / "user").string() + "' timeout 120 " + ChildCommand(OUTPOST_KILL_PROBE) +
               " --headless --frames " + std::to_string(frames) + " --prefs '" + store.string() + "' --scene '" +
               scene.string() + "' >'" + out + "' 2>'" + (dir / ("err" + n)).string() + "'; echo $? >'" +
               (dir / ("rc" + n)).string() + "') & ";
    }
    // Every copy ended well, said nothing but that a commit met another's, and its own key is
    // in the one store, which nothing moved aside and no half-made store stands beside.
    void Check(int copies, const std::string& what) const {
        for (int copy = 0; copy < copies; ++copy) {
            const std::string n = std::to_string(copy);
            EXPECT_EQ(ReadBytes(dir / ("rc" + n)), "0\n") << what << " copy " << n;
            const std::string err = ReadBytes(dir / ("err" + n));
            const bool onlyBusy =
                err.empty() || (std::count(err.begin(), err.end(), '\n') == 1 &&
                                err.find("held by another program; saving goes on trying") != std::string::npos);
            EXPECT_TRUE(onlyBusy) << what << " copy " << n << ": " << err;
            EXPECT_EQ(RawValue(store, keys::SiteState(Name(copy))).rfind("integer ", 0), 0u) << what << " copy " << n;
            EXPECT_EQ(RawValue(store, keys::SiteResources(Name(copy))).rfind("integer ", 0), 0u)
                << what << " copy " << n;
        }
        EXPECT_TRUE(DamagedCopies(store.parent_path()).empty()) << what;
        for (auto& e : fs::directory_iterator(store.parent_path()))
            EXPECT_EQ(e.path().filename().string().find(".new-"), std::string::npos) << what << ": " << e.path();
    }
};

class BusyStoreFirstStartTogether : public ::testing::TestWithParam<int> {};

TEST_P(BusyStoreFirstStartTogether, EveryCopyStartsAndEveryKeyIsKept) {
    // Started together on a path with neither file nor folder: each makes them as the others
    // do. However the copies meet, each uses the one store.
    const int copies = GetParam();
    Copies c;
    std::string cmd;
    for (int copy = 0; copy < copies; ++copy) cmd += c.Command(copy, 20);
    ASSERT_EQ(std::system((cmd + "wait").c_str()), 0);
    c.Check(copies, std::to_string(copies) + " copies");
}

INSTANTIATE_TEST_SUITE_P(Copies, BusyStoreFirstStartTogether, ::testing::Values(3, 5, 8),
                         [](const auto& info) { return std::to_string(info.param); });

TEST(BusyStoreFirstStart, ACopyStartedAsTheFirstOneMakesTheStoreOrCommitsItsFirstFrameUsesIt) {
    // The second copy starts the moment the store appears at its path, and the moment the
    // first copy reports its first commit.
    for (const char* moment : {"store", "commit"}) {
        Copies c;
        const fs::path out = c.dir / "first.out";
        const fs::path& sign = std::string(moment) == "store" ? c.store : out;
        const std::string wait = "timeout 60 sh -c \"until [ -s '" + sign.string() + "' ]; do :; done\"; ";
        const std::string cmd = c.Command(0, 120, out.string()) + wait + c.Command(1, 20) + "wait";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
        c.Check(2, moment);
    }
}

TEST(BusyStoreFirstStart, AStoreLeftHalfMadeByAKilledCopyIsNeverTakenForTheStore) {
    // A copy killed while making the store leaves only its own file beside the path: the next
    // start makes a whole store, and clears what a dead copy left, never what a live one makes.
    Copies c;
    fs::create_directories(c.store.parent_path());
    const pid_t dead = fork();
    if (dead == 0) _exit(0);
    ASSERT_GT(dead, 0);
    int status = 0;
    ASSERT_EQ(waitpid(dead, &status, 0), dead);
    auto making = [&](long pid) {
        fs::path p = c.store;
        p += ".new-" + std::to_string(pid);
        return p;
    };
    WriteBytes(making(dead), std::string("SQLite format 3\0", 16) + RandomBytes(3000, 4));
    fs::path deadWal = making(dead);
    deadWal += "-wal";
    WriteBytes(deadWal, RandomBytes(500, 5));
    WriteBytes(making(::getpid()), "a store this live process is making");
    ASSERT_EQ(std::system((c.Command(0, 5) + "wait").c_str()), 0);
    EXPECT_EQ(ReadBytes(c.dir / "rc0"), "0\n");
    EXPECT_EQ(ReadBytes(c.dir / "err0"), "");
    EXPECT_FALSE(fs::exists(making(dead)));
    EXPECT_FALSE(fs::exists(deadWal));
    EXPECT_EQ(ReadBytes(making(::getpid())), "a store this live process is making");
    EXPECT_EQ(RawValue(c.store, keys::SiteResources(c.Name(0))).rfind("integer ", 0), 0u);
    EXPECT_TRUE(DamagedCopies(c.store.parent_path()).empty());
}

}  // namespace
}  // namespace outpost::testing
