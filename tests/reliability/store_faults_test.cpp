// The machine's trouble is not damage: a full disk, a failing read, a read-only folder or a
// process out of file descriptors never moves a healthy store aside. The game says why the
// store cannot be used, plays on from what it could read, never writes over what it could not
// read, and saves again by itself once the machine lets it.
#include <gtest/gtest.h>

#include <algorithm>

#include "FaultyVfs.h"
#include "StoreFiles.h"

namespace outpost::testing {
namespace {

struct OpenFault {
    const char* name;
    void (*make)(Faults&);
    bool readable;  // the store can still be read, though not written
};

std::ostream& operator<<(std::ostream& o, const OpenFault& c) { return o << c.name; }

class StoreOpenFault : public ::testing::TestWithParam<OpenFault> {};

TEST_P(StoreOpenFault, TheHealthyStoreIsKeptAndUsedOnceTheMachineAllows) {
    const OpenFault& c = GetParam();
    TempDir dir;
    const fs::path store = dir / "prefs.sqlite";
    GameStore(store, 10);
    const std::string before = ReadBytes(store);

    FaultyVfs vfs;
    {
        Prefs p;
        c.make(vfs.faults);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(p.Open(store), c.readable);
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find(store.string()), std::string::npos) << err;
        EXPECT_NE(err.find(c.readable ? "can be read but not written" : "cannot be used now"), std::string::npos)
            << err;
        EXPECT_TRUE(p.MovedAside().empty());
        EXPECT_EQ(p.ReadOnly(), c.readable);
        // Played from what could be read; the defaults where nothing could be.
        EXPECT_EQ(p.GetInt(keys::NumberWave), c.readable ? 4 : 0);
        EXPECT_EQ(p.GetInt("currentResourceSite7"), c.readable ? 7 : 0);

        p.SetInt(keys::NumberWave, 5);
        for (int frame = 0; frame < 5; ++frame) p.Commit();
        EXPECT_EQ(p.DirtyCount(), 1u);
        // The machine lets go (space freed, the folder writable again): a store that was read
        // saves by itself within a second; one that was not read is never written over.
        vfs.faults = {};
        for (int frame = 0; frame < Prefs::kReopenEvery; ++frame) p.Commit();
        EXPECT_EQ(p.DirtyCount(), c.readable ? 0u : 1u);
        EXPECT_FALSE(p.ReadOnly());
        ::testing::internal::CaptureStderr();
    }
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(DamagedCopies(dir.path()).empty());
    EXPECT_EQ(RawValue(store, keys::NumberWave), c.readable ? "integer 5" : "integer 4");
    if (!c.readable) {
        EXPECT_TRUE(ReadBytes(store) == before) << "a store that could not be read was written";
    }
    // And the next start takes the store as it is.
    Prefs next;
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(next.Open(store));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(next.GetInt(keys::AllAttempts), 9);
    EXPECT_EQ(next.GetInt("currentResourceSite9"), 9);
}

const OpenFault kOpenFaults[] = {
    // A store of mode 000 to a user who is not its owner.
    {"NoPermission", [](Faults& f) { f.openStore = SQLITE_CANTOPEN; }, false},
    {"OutOfFileDescriptors", [](Faults& f) { f.openAny = SQLITE_CANTOPEN; }, false},
    {"DiskIOErrorOnEveryRead", [](Faults& f) { f.readsFail = true; }, false},
    // No room for the journal files that writing needs; the store itself still reads.
    {"FullDiskAtOpen", [](Faults& f) { f.diskFull = true; }, true},
    {"ReadOnlyFolder", [](Faults& f) { f.readOnlyFolder = true; }, true},
};

INSTANTIATE_TEST_SUITE_P(Machine, StoreOpenFault, ::testing::ValuesIn(kOpenFaults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(StoreDiskFull, SavingGoesOnInTheRoomTheJournalAlreadyHasAndCatchesUpWhenSpaceComesBack) {
    TempDir dir;
    const fs::path store = dir / "prefs.sqlite";
    FaultyVfs vfs;
    Prefs p;
    ASSERT_TRUE(p.Open(store));
    auto frame = [&](int n, int keys) {
        // Values of one size all along: the rows keep their room in their pages.
        for (int k = 0; k < keys; ++k) p.SetInt("currentResourceSite" + std::to_string(k), 1000 + n + k);
        p.SetInt(keys::NumberWave, n);
    };
    // An earlier session, folded into the file at its quit; then this session's commits,
    // which the write-ahead log has grown with.
    for (int n = 1; n <= 20; ++n) {
        frame(n, 300);
        ASSERT_TRUE(p.Commit());
        if (n == 10) {
            p.Close();
            ASSERT_TRUE(p.Open(store));
        }
    }
    vfs.faults.diskFull = true;
    ::testing::internal::CaptureStderr();
    for (int n = 21; n <= 60; ++n) {
        frame(n, 300);
        EXPECT_TRUE(p.Commit()) << "frame " << n;
    }
    EXPECT_EQ(p.DirtyCount(), 0u);
    // Many new keys need room the disk does not have: kept, and retried every frame.
    p.SetInt("currentResourceSiteNew", 1);
    for (int k = 0; k < 20000; ++k) p.SetInt("Extra" + std::to_string(k), k);
    EXPECT_FALSE(p.Commit());
    EXPECT_FALSE(p.Commit());
    EXPECT_EQ(p.DirtyCount(), 20001u);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    EXPECT_NE(err.find("database or disk is full"), std::string::npos) << err;
    vfs.faults = {};
    EXPECT_TRUE(p.Commit());
    EXPECT_EQ(p.DirtyCount(), 0u);
    p.Close();
    EXPECT_EQ(RawValue(store, keys::NumberWave), "integer 60");
    EXPECT_EQ(RawValue(store, "currentResourceSite299"), "integer 1359");
    EXPECT_EQ(RawValue(store, "Extra19999"), "integer 19999");
}

TEST(StoreDiskFull, QuittingOnAFullDiskSavesWhatTheJournalHasRoomFor) {
    TempDir dir;
    const fs::path store = dir / "prefs.sqlite";
    FaultyVfs vfs;
    {
        Prefs p;
        ASSERT_TRUE(p.Open(store));
        for (int n = 1; n <= 10; ++n) {
            for (int k = 0; k < 200; ++k) p.SetInt("K" + std::to_string(k), n);
            ASSERT_TRUE(p.Commit());
            if (n == 5) {
                p.Close();
                ASSERT_TRUE(p.Open(store));
            }
        }
        vfs.faults.diskFull = true;
        for (int n = 11; n <= 30; ++n)
            for (int k = 0; k < 200; ++k) p.SetInt("K" + std::to_string(k), n);
        ::testing::internal::CaptureStderr();
    }  // quit
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    vfs.faults = {};
    EXPECT_EQ(RawValue(store, "K199"), "integer 30");
}

}  // namespace
}  // namespace outpost::testing
