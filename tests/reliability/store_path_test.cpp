// `--prefs` naming something that is not a store file: the game refuses it with one line and
// exit code 2, and leaves everything there exactly as it was (nothing renamed, created,
// replaced or written). A symbolic link is refused too: it is not ours to rename or follow.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <sstream>

#include "StoreFiles.h"

namespace outpost::testing {
namespace {

// Everything in a folder as lstat sees it: what is there, of what kind, its size and age.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (auto& e : fs::recursive_directory_iterator(dir)) {
        const std::string name = e.path().lexically_relative(dir).string();
        if (name == "err.txt" || name == "dump.json") continue;  // the test's own
        struct stat st {};
        ::lstat(e.path().c_str(), &st);
        std::ostringstream s;
        s << std::oct << st.st_mode << std::dec << " ino " << st.st_ino << " size " << st.st_size << " mtime "
          << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec;
        if (S_ISLNK(st.st_mode)) s << " -> " << fs::read_symlink(e.path()).string();
        if (S_ISREG(st.st_mode)) s << " " << std::hash<std::string>{}(ReadBytes(e.path()));
        out[name] = s.str();
    }
    return out;
}

struct PathCase {
    const char* name;
    // Makes the thing in `dir` and returns the path to give; empty when this machine cannot.
    std::function<fs::path(const fs::path& dir)> make;
};

std::ostream& operator<<(std::ostream& o, const PathCase& c) {
    return o << c.name;
}

class NotAStoreFile : public ::testing::TestWithParam<PathCase> {};

TEST_P(NotAStoreFile, IsRefusedAndLeftAsItWas) {
    TempDir dir;
    const fs::path path = GetParam().make(dir.path());
    if (::testing::Test::HasFatalFailure()) return;
    if (path.empty()) GTEST_SKIP() << "this machine cannot make one";
    const auto before = Snapshot(dir.path());

    const Started s = StartGame(path, dir.path(), {}, "--frames 3");
    EXPECT_EQ(s.exitCode, 2) << s.err;
    EXPECT_EQ(std::count(s.err.begin(), s.err.end(), '\n'), 1) << s.err;
    EXPECT_NE(s.err.find("'" + path.string()), std::string::npos) << s.err;
    EXPECT_EQ(Snapshot(dir.path()), before);
}

const PathCase kPathCases[] = {
    {"AFolder",
     [](const fs::path& d) {
         fs::create_directory(d / "prefs.sqlite");
         WriteBytes(d / "prefs.sqlite" / "notes.txt", "someone's notes\n");
         return d / "prefs.sqlite";
     }},
    {"AFifo",
     [](const fs::path& d) {
         EXPECT_EQ(::mkfifo((d / "prefs.sqlite").c_str(), 0600), 0);
         return d / "prefs.sqlite";
     }},
    {"ACharacterDevice",  // what /dev/null is; made here, so no real device is at stake
     [](const fs::path& d) {
         const fs::path f = d / "null";
         return ::mknod(f.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ? f : fs::path();
     }},
    {"ASymbolicLinkToAStore",
     [](const fs::path& d) {
         GameStore(d / "elsewhere.sqlite", 3);
         fs::create_symlink("elsewhere.sqlite", d / "prefs.sqlite");
         return d / "prefs.sqlite";
     }},
    {"ASymbolicLinkToNothing",
     [](const fs::path& d) {
         fs::create_symlink("nowhere/prefs.sqlite", d / "prefs.sqlite");
         return d / "prefs.sqlite";
     }},
    {"AStoreWhoseJournalIsAFolder",
     [](const fs::path& d) {
         GameStore(d / "prefs.sqlite", 3);
         fs::create_directory(d / "prefs.sqlite-wal");
         return d / "prefs.sqlite";
     }},
};

INSTANTIATE_TEST_SUITE_P(StorePath, NotAStoreFile, ::testing::ValuesIn(kPathCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace outpost::testing
