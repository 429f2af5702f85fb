#include "platform/services/Prefs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <iostream>
#include <limits>
#include <thread>

#include "platform/core/PrivateFiles.h"

namespace outpost {

namespace fs = std::filesystem;

namespace {

// The table as SQLite keeps it in sqlite_master, word for word, and how it is made: another
// first start may be making it at the same moment (SQLite keeps the text without IF NOT EXISTS).
constexpr const char* kSchema =
    "CREATE TABLE prefs(key TEXT PRIMARY KEY, type TEXT NOT NULL CHECK (type IN ('int','float')), value NOT NULL)";
constexpr const char* kCreate =
    "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, type TEXT NOT NULL CHECK (type IN ('int','float')), "
    "value NOT NULL)";

bool Exec(sqlite3* db, const char* sql, std::string* problem = nullptr) {
    char* err = nullptr;
    const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK && problem) *problem = err ? err : sqlite3_errstr(rc);
    sqlite3_free(err);
    return rc == SQLITE_OK;
}

int32_t ClampToInt(double v) {
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(v);  // towards zero
}

std::string Stamp() {
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return buf;
}

// What may stand at the store's path: nothing yet, or a regular file. Anything else (a
// folder, a device, a FIFO, a socket, a symbolic link) is not ours to open, rename or
// replace; the journal files beside it are held to the same rule. Empty when acceptable.
std::string NotAStore(const fs::path& file) {
    for (const char* suffix : {"", "-wal", "-shm"}) {
        fs::path p = file;
        p += suffix;
        struct stat st {};
        if (::lstat(p.c_str(), &st) != 0 || S_ISREG(st.st_mode)) continue;
        const char* kind = S_ISDIR(st.st_mode)    ? "a folder"
                           : S_ISLNK(st.st_mode)  ? "a symbolic link"
                           : S_ISCHR(st.st_mode)  ? "a character device"
                           : S_ISBLK(st.st_mode)  ? "a block device"
                           : S_ISFIFO(st.st_mode) ? "a FIFO"
                           : S_ISSOCK(st.st_mode) ? "a socket"
                                                  : "not a regular file";
        return "'" + p.string() + "' is " + kind;
    }
    return {};
}

bool IsBusy(int rc) { return (rc & 0xff) == SQLITE_BUSY || (rc & 0xff) == SQLITE_LOCKED; }

}  // namespace

Prefs::~Prefs() { Close(); }

void Prefs::Close() {
    if (!db_) return;
    // A clean quit: what the last frames could not write while the file was busy goes now.
    if (!Write(std::chrono::steady_clock::now() + kCloseWait))
        std::cerr << "outpost: " << dirty_.size() << " changed preference keys could not be saved to '"
                  << file_.string() << "' before quitting\n";
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool Prefs::Open(const fs::path& file) {
    Close();
    values_.clear();
    dirty_.clear();
    movedAside_.clear();
    refused_ = false;
    reportedWriteFailure_ = false;
    file_ = file;
    if (const std::string what = NotAStore(file); !what.empty()) {
        std::cerr << "outpost: refusing the preference store: " << what
                  << ", not a store file; nothing there was changed\n";
        refused_ = true;
        return false;
    }
    std::string problem;
    switch (OpenAt(file, problem)) {
        case Failure::None: return true;
        case Failure::Damaged: break;
        case Failure::Busy:
            std::cerr << "outpost: the saved progress at '" << file.string() << "' is held by another program ("
                      << problem << "); it was left as it is and this run keeps its progress in memory only\n";
            return false;
        case Failure::CannotCreate:
            std::cerr << "outpost: no preference store could be opened at '" << file.string() << "' (" << problem
                      << "); progress of this run is kept in memory only\n";
            return false;
    }
    if (!MoveAside(problem)) return false;
    values_.clear();
    std::string second;
    if (OpenAt(file, second) == Failure::None) return true;
    std::cerr << "outpost: no preference store could be opened at '" << file.string() << "' (" << second
              << "); progress of this run is kept in memory only\n";
    return false;
}

int Prefs::WaitWhileBusy(void* self, int) {
    if (std::chrono::steady_clock::now() >= static_cast<Prefs*>(self)->waitUntil_) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 1;
}

Prefs::Failure Prefs::Fail(std::string& problem) {
    problem = sqlite3_errmsg(db_);
    return IsBusy(sqlite3_errcode(db_)) ? Failure::Busy : Failure::Damaged;
}

Prefs::Failure Prefs::OpenAt(const fs::path& file, std::string& problem) {
    std::error_code ec;
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
        // A new store is the player's own from its first byte: made here 0600, whatever the
        // umask, in owner-only folders. Another first start may make it at the same moment.
        if (file.has_parent_path() && !MakePrivateFolder(file.parent_path(), ec)) {
            problem = "cannot create '" + file.parent_path().string() + "': " + ec.message();
            return Failure::CannotCreate;
        }
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) {
            problem = std::string("cannot create: ") + std::strerror(errno);
            return Failure::CannotCreate;
        }
        if (fd >= 0) {
            ::fchmod(fd, 0600);
            ::close(fd);
        }
    }
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc != SQLITE_OK) {
        problem = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        if (db) sqlite3_close_v2(db);
        return Failure::Damaged;
    }
    db_ = db;
    // Another program (or a second copy of the game) may hold the file: the open waits for it
    // a bounded time in all, so that a busy store is never taken for a damaged one.
    sqlite3_busy_handler(db_, &Prefs::WaitWhileBusy, this);
    waitUntil_ = std::chrono::steady_clock::now() + kOpenWait;
    Failure f = Validate(problem);
    if (f == Failure::None) f = LoadRows(problem);
    // From here on a commit never waits: a frame is never held up by another program.
    waitUntil_ = {};
    if (f != Failure::None) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    return f;
}

Prefs::Failure Prefs::Validate(std::string& problem) {
    // Nothing is written until the file has proved to be ours: a file that is moved aside
    // must be kept exactly as it was found (switching it to WAL would rewrite its header).
    sqlite3_stmt* st = nullptr;
    // The full check, not quick_check: an index that disagrees with its table passes the quick
    // one, and the next write through that index would delete a row of the player's progress.
    if (sqlite3_prepare_v2(db_, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK) return Fail(problem);
    std::string check;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        if (t && check.empty()) check = reinterpret_cast<const char*>(t);
    }
    sqlite3_finalize(st);
    if (IsBusy(rc)) return Fail(problem);
    if (check != "ok") {
        // SQLite reports one damaged page a line; the report on stderr stays one line.
        std::replace(check.begin(), check.end(), '\n', ' ');
        if (check.size() > 200) check = check.substr(0, 200) + "...";
        if (check.empty()) return Fail(problem);
        problem = "integrity check: " + check;
        return Failure::Damaged;
    }
    bool empty = false;
    Failure f = SchemaFailure(problem, empty);
    if (f == Failure::None && empty) {
        // A new file, or one left empty by a kill during the very first start-up. Another
        // first start may be making the table at this very moment: then it is used as it is.
        f = UseJournal(problem);
        if (f == Failure::None && !Exec(db_, kCreate, &problem)) return Fail(problem);
        if (f == Failure::None) f = SchemaFailure(problem, empty);
        return f;
    }
    return f == Failure::None ? UseJournal(problem) : f;
}

Prefs::Failure Prefs::SchemaFailure(std::string& problem, bool& empty) {
    // Exactly our table and the index SQLite makes for its primary key. Anything else is not
    // ours: another layout refuses or loses commits, and a trigger or a view can do anything
    // (a trigger that deletes rows would wipe the player's progress at the first commit).
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT type, name, tbl_name, sql FROM sqlite_master", -1, &st, nullptr) !=
        SQLITE_OK)
        return Fail(problem);
    auto text = [&](int i) {
        const unsigned char* t = sqlite3_column_text(st, i);
        return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
    };
    int objects = 0;
    bool table = false, ourTable = false, index = false;
    std::string foreign;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        ++objects;
        const std::string type = text(0), name = text(1);
        if (type == "table" && name == "prefs") {
            table = true;
            ourTable = text(3) == kSchema;
        } else if (type == "index" && name == "sqlite_autoindex_prefs_1" && text(2) == "prefs" &&
                   sqlite3_column_type(st, 3) == SQLITE_NULL) {
            index = true;
        } else if (foreign.empty()) {
            foreign = type + " '" + name + "'";
        }
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) return Fail(problem);
    empty = objects == 0;
    if (empty) return Failure::None;
    if (!table)
        problem = "it is an SQLite file but holds no preference table";
    else if (!ourTable || !index)
        problem = "its preference table has another layout";
    else if (!foreign.empty())
        problem = "it holds a " + foreign + " that the game never makes";
    else
        return Failure::None;
    return Failure::Damaged;
}

Prefs::Failure Prefs::UseJournal(std::string& problem) {
    // WAL with NORMAL survives a killed process; only a power cut may lose the last commits.
    // A store another program holds in the older rollback journal cannot switch now: it stays
    // in that journal with SQLite's full syncing (its commits are whole frames all the same),
    // and a later start switches it.
    if (!Exec(db_, "PRAGMA journal_mode=WAL", &problem))
        return IsBusy(sqlite3_errcode(db_)) ? Failure::None : Fail(problem);
    if (Exec(db_, "PRAGMA synchronous=NORMAL", &problem)) return Failure::None;
    return Fail(problem);
}

Prefs::Failure Prefs::LoadRows(std::string& problem) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT key, type, value FROM prefs", -1, &st, nullptr) != SQLITE_OK)
        return Fail(problem);
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const unsigned char* k = sqlite3_column_text(st, 0);
        const unsigned char* t = sqlite3_column_text(st, 1);
        if (!k || !t) continue;
        const int vtype = sqlite3_column_type(st, 2);
        if (vtype != SQLITE_INTEGER && vtype != SQLITE_FLOAT) continue;  // not a number: reads as missing
        const std::string type = reinterpret_cast<const char*>(t);
        Value v;
        if (type == "int") {
            v.type = Type::Int;
            v.i = vtype == SQLITE_INTEGER ? static_cast<int32_t>(std::clamp<sqlite3_int64>(
                                                sqlite3_column_int64(st, 2), std::numeric_limits<int32_t>::min(),
                                                std::numeric_limits<int32_t>::max()))
                                          : ClampToInt(sqlite3_column_double(st, 2));
        } else {
            v.type = Type::Float;
            v.f = static_cast<float>(sqlite3_column_double(st, 2));
        }
        values_[reinterpret_cast<const char*>(k)] = v;
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        values_.clear();
        return Fail(problem);
    }
    return Failure::None;
}

bool Prefs::MoveAside(const std::string& problem) {
    std::error_code ec;
    fs::path aside = file_;
    aside += ".damaged-" + Stamp();
    for (int n = 1; fs::exists(fs::symlink_status(aside, ec)); ++n) {
        aside = file_;
        aside += ".damaged-" + Stamp() + "-" + std::to_string(n);
    }
    // Checked again right before the rename: only a regular file of ours is ever moved.
    if (!NotAStore(file_).empty())
        ec = std::make_error_code(std::errc::invalid_argument);
    else
        fs::rename(file_, aside, ec);
    if (ec) {
        std::cerr << "outpost: the saved progress at '" << file_.string() << "' could not be read (" << problem
                  << ") nor moved aside (" << ec.message() << "); progress of this run is kept in memory only\n";
        return false;
    }
    // The journal files belong to the damaged store; keep them with it.
    for (const char* suffix : {"-wal", "-shm"}) {
        fs::path side = file_;
        side += suffix;
        fs::path sideAside = aside;
        sideAside += suffix;
        if (fs::exists(side, ec)) fs::rename(side, sideAside, ec);
    }
    movedAside_ = aside;
    std::cerr << "outpost: the saved progress at '" << file_.string() << "' could not be read (" << problem
              << "); it was kept as '" << aside.string() << "' and a fresh store was started\n";
    return true;
}

bool Prefs::HasKey(const std::string& key) const { return values_.count(key) != 0; }

int32_t Prefs::GetInt(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return 0;
    return it->second.type == Type::Int ? it->second.i : ClampToInt(it->second.f);
}

float Prefs::GetFloat(const std::string& key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return 0.0f;
    return it->second.type == Type::Float ? it->second.f : static_cast<float>(it->second.i);
}

void Prefs::SetInt(const std::string& key, int32_t value) {
    Value v{Type::Int, value, 0};
    auto [it, fresh] = values_.try_emplace(key, v);
    if (!fresh) {
        if (it->second == v) return;
        it->second = v;
    }
    dirty_.insert(key);
}

void Prefs::SetFloat(const std::string& key, float value) {
    Value v{Type::Float, 0, value};
    auto [it, fresh] = values_.try_emplace(key, v);
    if (!fresh) {
        if (it->second == v) return;
        it->second = v;
    }
    dirty_.insert(key);
}

bool Prefs::Commit() { return Write(std::chrono::steady_clock::now()); }

bool Prefs::Write(std::chrono::steady_clock::time_point waitUntil) {
    if (!db_ || dirty_.empty()) return true;
    waitUntil_ = waitUntil;
    std::string problem;
    bool ok = Exec(db_, "BEGIN IMMEDIATE", &problem);
    sqlite3_stmt* st = nullptr;
    if (ok && sqlite3_prepare_v2(db_, "INSERT OR REPLACE INTO prefs(key, type, value) VALUES(?, ?, ?)", -1, &st,
                                 nullptr) != SQLITE_OK) {
        problem = sqlite3_errmsg(db_);
        ok = false;
    }
    for (auto it = dirty_.begin(); ok && it != dirty_.end(); ++it) {
        const Value& v = values_.at(*it);
        sqlite3_bind_text(st, 1, it->c_str(), static_cast<int>(it->size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, v.type == Type::Int ? "int" : "float", -1, SQLITE_STATIC);
        if (v.type == Type::Int)
            sqlite3_bind_int64(st, 3, v.i);
        else
            // SQLite keeps NaN as NULL, which the schema refuses; store 0 rather than wedge every commit.
            sqlite3_bind_double(st, 3, std::isnan(v.f) ? 0.0 : static_cast<double>(v.f));
        if (sqlite3_step(st) != SQLITE_DONE) {
            problem = sqlite3_errmsg(db_);
            ok = false;
        }
        sqlite3_reset(st);
    }
    if (st) sqlite3_finalize(st);
    if (ok) ok = Exec(db_, "COMMIT", &problem);
    const bool busy = !ok && IsBusy(sqlite3_errcode(db_));
    waitUntil_ = {};
    if (!ok) {
        Exec(db_, "ROLLBACK");
        if (!reportedWriteFailure_) {
            if (busy)
                std::cerr << "outpost: the preference store '" << file_.string()
                          << "' is held by another program; saving goes on trying every frame\n";
            else
                std::cerr << "outpost: saving progress to '" << file_.string() << "' failed (" << problem
                          << "); will retry\n";
            reportedWriteFailure_ = true;
        }
        return false;
    }
    dirty_.clear();
    ++commits_;
    return true;
}

}  // namespace outpost
