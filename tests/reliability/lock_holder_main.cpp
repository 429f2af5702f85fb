// A second program on the store: holds an SQLite lock on a file the way another copy of the
// game, a backup tool or the sqlite3 shell could, so the tests can meet a busy store for real.
//
//   outpost_lock_holder FILE exclusive|write [MILLISECONDS]
//
// "exclusive": no other connection may even read (locking_mode=EXCLUSIVE and a write);
// "write": an open write transaction, readers still read. Prints "held" once the lock is
// taken, then keeps it until stdin closes or, when given, for MILLISECONDS; then rolls back.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FILE exclusive|write [MILLISECONDS]\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[2];
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "lock holder: cannot open %s: %s\n", argv[1], sqlite3_errmsg(db));
        return 1;
    }
    sqlite3_busy_timeout(db, 5000);
    const std::string sql =
        mode == "exclusive" ? "PRAGMA locking_mode=EXCLUSIVE; BEGIN EXCLUSIVE; "
                              "INSERT OR REPLACE INTO prefs VALUES('LockHolder', 'int', 1)"
                            : "BEGIN IMMEDIATE; INSERT OR REPLACE INTO prefs VALUES('LockHolder', 'int', 1)";
    char* err = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        std::fprintf(stderr, "lock holder: %s\n", err ? err : "failed");
        return 1;
    }
    [[maybe_unused]] ssize_t n = ::write(STDOUT_FILENO, "held\n", 5);
    if (argc > 3) {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(argv[3])));
    } else {
        char c;
        while (::read(STDIN_FILENO, &c, 1) > 0) {
        }
    }
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    return 0;
}
