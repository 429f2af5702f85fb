#include "platform/services/Prefs.h"

#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <iostream>
#include <limits>
#include <thread>
#include <vector>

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

// The machine's trouble, not the file's: no space, an I/O error, no permission, no file
// descriptor left, no memory (when memory really is short), a lock the file system refuses. A store that meets it may well
// be healthy. Every other failure (not SQLite at all, pages that do not hold together, a
// schema this SQLite cannot read, an unknown collation or module) says the file is not a
// store the game can use.
// Whether memory is really short: SQLite says "out of memory" also when a damaged file asks
// for an absurd amount (a schema or a record of an impossible size); a small database in
// memory tells the two apart.
bool MemoryIsShort() {
    sqlite3* probe = nullptr;
    bool shortOfMemory = sqlite3_open(":memory:", &probe) != SQLITE_OK;
    if (!shortOfMemory)
        shortOfMemory = sqlite3_exec(probe, "CREATE TABLE t(x); INSERT INTO t VALUES (randomblob(262144));",
                                     nullptr, nullptr, nullptr) != SQLITE_OK;
    sqlite3_close(probe);
    return shortOfMemory;
}

bool IsMachineTrouble(int rc) {
    if ((rc & 0xff) == SQLITE_NOMEM) return MemoryIsShort();
    switch (rc & 0xff) {
        case SQLITE_IOERR:
        case SQLITE_FULL:
        case SQLITE_CANTOPEN:
        case SQLITE_PERM:
        case SQLITE_READONLY:
        case SQLITE_NOLFS:
        case SQLITE_PROTOCOL:
        case SQLITE_AUTH: return true;
        default: return false;
    }
}

// A store opened for reading only whatever the folder allows: SQLite's URI of the file with
// "immutable", so that it needs no journal files beside it.
std::string ImmutableUri(const fs::path& file) {
    std::string uri = "file:";
    std::error_code ec;
    const fs::path whole = fs::absolute(file, ec);
    for (unsigned char c : (ec ? file : whole).string()) {
        if (c == '%' || c == '?' || c == '#' || c < 0x21 || c > 0x7e) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            uri += hex;
        } else {
            uri += static_cast<char>(c);
        }
    }
    return uri + "?immutable=1";
}

// Where a new store is made before it is linked into place: beside it, named after the
// process that makes it, so that a copy killed while making it leaves a file that the next
// start can tell as its own leftover.
constexpr const char* kMaking = ".new-";

fs::path MakingPath(const fs::path& file, long pid) {
    fs::path p = file;
    p += kMaking + std::to_string(pid);
    return p;
}

void RemoveWithJournals(const fs::path& p) {
    for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
        fs::path q = p;
        q += suffix;
        ::unlink(q.c_str());
    }
}

// Stores left half-made by a copy of the game that was killed while making one: only files
// of a process that no longer runs, never one another copy is making at this moment.
void RemoveLeftoversOfDeadCopies(const fs::path& file) {
    std::error_code ec;
    const fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
    const std::string prefix = file.filename().string() + kMaking;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string rest = name.substr(prefix.size());
        if (rest.empty() || rest.size() > 9 ||
            !std::all_of(rest.begin(), rest.end(), [](unsigned char c) { return std::isdigit(c) != 0; }))
            continue;
        const long pid = std::stol(rest);
        if (pid <= 0 || (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH)) continue;
        RemoveWithJournals(MakingPath(file, pid));
    }
}

// One row of the table as the game reads it: a text key, a text type 'int' or 'float' and a
// number. Keys are matched exactly as text: a blob key that would read as text is not one of
// the game's keys. False for a row the game cannot read.
bool ReadRow(sqlite3_stmt* st, int keyColumn, std::string& key, Prefs::Value& v) {
    if (sqlite3_column_type(st, keyColumn) != SQLITE_TEXT || sqlite3_column_type(st, keyColumn + 1) != SQLITE_TEXT)
        return false;
    const int vtype = sqlite3_column_type(st, keyColumn + 2);
    if (vtype != SQLITE_INTEGER && vtype != SQLITE_FLOAT) return false;  // not a number: reads as missing
    const auto* k = reinterpret_cast<const char*>(sqlite3_column_text(st, keyColumn));
    const int kn = sqlite3_column_bytes(st, keyColumn);
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(st, keyColumn + 1));
    if (!k || !t) return false;
    const std::string type = t;
    v = Prefs::Value{};
    if (type == "int") {
        v.type = Prefs::Type::Int;
        v.i = vtype == SQLITE_INTEGER
                  ? static_cast<int32_t>(std::clamp<sqlite3_int64>(sqlite3_column_int64(st, keyColumn + 2),
                                                                   std::numeric_limits<int32_t>::min(),
                                                                   std::numeric_limits<int32_t>::max()))
                  : ClampToInt(sqlite3_column_double(st, keyColumn + 2));
    } else if (type == "float") {
        v.type = Prefs::Type::Float;
        v.f = static_cast<float>(sqlite3_column_double(st, keyColumn + 2));
    } else {
        return false;  // a type the game never writes
    }
    key.assign(k, static_cast<size_t>(kn));
    return true;
}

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
    readOnly_ = false;
}

bool Prefs::Open(const fs::path& file) {
    Close();
    values_.clear();
    dirty_.clear();
    salvaged_.clear();
    movedAside_.clear();
    refused_ = false;
    readOnly_ = false;
    commitsSinceReopen_ = 0;
    reportedWriteFailure_ = false;
    file_ = file;
    if (const std::string what = NotAStore(file); !what.empty()) {
        std::cerr << "outpost: refusing the preference store: " << what
                  << ", not a store file; nothing there was changed\n";
        refused_ = true;
        return false;
    }
    RemoveLeftoversOfDeadCopies(file);
    std::string problem;
    switch (OpenAt(file, problem, Access::ReadWrite, true)) {
        case Failure::None: return true;
        case Failure::Damaged: break;
        case Failure::Busy:
            std::cerr << "outpost: the saved progress at '" << file.string() << "' is held by another program ("
                      << problem << "); it was left as it is and this run keeps its progress in memory only\n";
            return false;
        case Failure::Unavailable: {
            // The file may well be healthy: read what can be read, write nothing over it.
            std::string ro;
            if (OpenAt(file, ro, Access::ReadOnly, true) == Failure::None ||
                OpenAt(file, ro, Access::Immutable, true) == Failure::None) {
                readOnly_ = true;
                std::cerr << "outpost: the saved progress at '" << file.string() << "' can be read but not written ("
                          << problem << "); this run plays from it, saving is not possible for now and is tried "
                          << "again every " << kReopenEvery << " frames\n";
                return true;
            }
            std::cerr << "outpost: the saved progress at '" << file.string() << "' cannot be used now (" << problem
                      << "); it was left as it is, this run keeps its progress in memory only and the next start "
                      << "tries again\n";
            return false;
        }
        case Failure::CannotCreate:
            std::cerr << "outpost: no preference store could be opened at '" << file.string() << "' (" << problem
                      << "); progress of this run is kept in memory only\n";
            return false;
    }
    // What could still be read of the damaged store is the player's: it goes on in the fresh
    // one (or in memory, when even that cannot be had).
    values_ = std::move(salvaged_);
    salvaged_.clear();
    if (!MoveAside(problem)) return false;
    std::string second;
    const auto carried = std::move(values_);
    values_.clear();
    if (OpenAt(file, second, Access::ReadWrite, true) != Failure::None) {
        values_ = carried;
        std::cerr << "outpost: no preference store could be opened at '" << file.string() << "' (" << second
                  << "); progress of this run is kept in memory only\n";
        return false;
    }
    for (const auto& [key, v] : carried) {
        if (values_.count(key)) continue;  // another copy of the game wrote it meanwhile
        values_[key] = v;
        dirty_.insert(key);
    }
    // Written at once: a kill before the first frame must not lose them.
    Write(std::chrono::steady_clock::now() + kOpenWait);
    return true;
}

int Prefs::WaitWhileBusy(void* self, int) {
    if (std::chrono::steady_clock::now() >= static_cast<Prefs*>(self)->waitUntil_) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return 1;
}

Prefs::Failure Prefs::Fail(std::string& problem) {
    problem = sqlite3_errmsg(db_);
    const int rc = sqlite3_extended_errcode(db_);
    return IsBusy(rc) ? Failure::Busy : IsMachineTrouble(rc) ? Failure::Unavailable : Failure::Damaged;
}

Prefs::Failure Prefs::CreateStore(const fs::path& file, std::string& problem) {
    // A new store is the player's own from its first byte: made 0600, whatever the umask, in
    // owner-only folders. It is made whole under a name of its own and linked into place in
    // one step, so that the path never holds a half-made store (a copy killed while making it
    // leaves only its own file), and another copy of the game starting at the same moment
    // either finds nothing yet or the whole store, never a store being made.
    std::error_code ec;
    if (file.has_parent_path() && !MakePrivateFolder(file.parent_path(), ec)) {
        problem = "cannot create '" + file.parent_path().string() + "': " + ec.message();
        return Failure::CannotCreate;
    }
    const fs::path making = MakingPath(file, static_cast<long>(::getpid()));
    RemoveWithJournals(making);
    const int fd = ::open(making.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        problem = std::string("cannot create: ") + std::strerror(errno);
        return Failure::CannotCreate;
    }
    ::fchmod(fd, 0600);
    ::close(fd);
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(making.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW, nullptr);
    std::string why;
    if (rc == SQLITE_OK && !Exec(db, "PRAGMA journal_mode=WAL", &why)) rc = SQLITE_ERROR;
    if (rc == SQLITE_OK && !Exec(db, kSchema, &why)) rc = SQLITE_ERROR;
    if (rc != SQLITE_OK && why.empty()) why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    // The last connection folds the journal into the file and removes it: what is linked is
    // one whole file.
    if (db && sqlite3_close(db) != SQLITE_OK && rc == SQLITE_OK) {
        rc = SQLITE_ERROR;
        why = "cannot close the new store";
    }
    if (rc != SQLITE_OK) {
        RemoveWithJournals(making);
        problem = "cannot create: " + why;
        return Failure::CannotCreate;
    }
    if (::link(making.c_str(), file.c_str()) != 0) {
        const int err = errno;
        if (err != EEXIST) {
            // A file system without hard links: the store is made in place instead, its table
            // under one exclusive transaction that another copy waits for (Validate).
            const int in = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (in < 0 && errno != EEXIST) {
                problem = std::string("cannot create: ") + std::strerror(errno);
                RemoveWithJournals(making);
                return Failure::CannotCreate;
            }
            if (in >= 0) {
                ::fchmod(in, 0600);
                ::close(in);
            }
        }
        // EEXIST: another copy linked its store first; that one is the store.
    }
    RemoveWithJournals(making);
    return Failure::None;
}

Prefs::Failure Prefs::OpenAt(const fs::path& file, std::string& problem, Access access, bool loadRows) {
    struct stat st {};
    if (access == Access::ReadWrite && ::lstat(file.c_str(), &st) != 0) {
        if (const Failure f = CreateStore(file, problem); f != Failure::None) return f;
    }
    sqlite3* db = nullptr;
    const int flags = access == Access::ReadWrite ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW
                      : access == Access::ReadOnly ? SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW
                                                   : SQLITE_OPEN_READONLY | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_URI;
    const std::string name = access == Access::Immutable ? ImmutableUri(file) : file.string();
    const int rc = sqlite3_open_v2(name.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        problem = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        if (db) sqlite3_close_v2(db);
        return IsBusy(code) ? Failure::Busy : IsMachineTrouble(code) ? Failure::Unavailable : Failure::Damaged;
    }
    db_ = db;
    // Another program (or a second copy of the game) may hold the file: the open waits for it
    // a bounded time in all, so that a busy store is never taken for a damaged one.
    sqlite3_busy_handler(db_, &Prefs::WaitWhileBusy, this);
    waitUntil_ = std::chrono::steady_clock::now() + kOpenWait;
    bool empty = false;
    Failure f = Validate(problem, access == Access::ReadWrite, empty);
    if (f == Failure::None && loadRows && !empty) f = LoadRows(problem);
    if (f == Failure::Damaged) Salvage();
    // From here on a commit never waits: a frame is never held up by another program.
    waitUntil_ = {};
    if (f != Failure::None) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    return f;
}

Prefs::Failure Prefs::Validate(std::string& problem, bool writable, bool& empty) {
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
    if (rc != SQLITE_DONE) return Fail(problem);
    if (check != "ok") {
        // SQLite reports one damaged page a line; the report on stderr stays one line.
        std::replace(check.begin(), check.end(), '\n', ' ');
        if (check.size() > 200) check = check.substr(0, 200) + "...";
        if (check.empty()) return Fail(problem);
        problem = "integrity check: " + check;
        return Failure::Damaged;
    }
    Failure f = SchemaFailure(problem, empty);
    if (f != Failure::None || !writable) return f;
    if (empty) {
        // A file with no table: one left empty by a kill during an older build's first
        // start-up, or made in place where links cannot be made.
        f = CreateTableInPlace(problem);
        if (f == Failure::None) f = SchemaFailure(problem, empty);
        if (f != Failure::None) return f;
    }
    return UseJournal(problem);
}

Prefs::Failure Prefs::CreateTableInPlace(std::string& problem) {
    // One exclusive transaction: another copy of the game making the table at the same moment
    // waits for this one (or this one for it) and then finds the table made.
    if (!Exec(db_, "BEGIN EXCLUSIVE", &problem)) return Fail(problem);
    if (!Exec(db_, kCreate, &problem) || !Exec(db_, "COMMIT", &problem)) {
        const Failure f = Fail(problem);
        Exec(db_, "ROLLBACK");
        return f;
    }
    return Failure::None;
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
    std::string key;
    Value v;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        if (ReadRow(st, 0, key, v)) values_[key] = v;
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        values_.clear();
        return Fail(problem);
    }
    return Failure::None;
}

void Prefs::Salvage() {
    // A store that is not valid as a whole can still hold the player's progress: a row the
    // game never writes, an object of a newer version beside the table, a file cut short.
    // Every row of the preference table that still reads as the game reads rows is kept, to
    // go on in the fresh store. Only a real table is read (a view could run anything).
    salvaged_.clear();
    // A file cut short holds fewer pages than its header says: SQLite refuses to read any of
    // it unless it may go by the file's own size. Only this connection, only for reading:
    // nothing is ever written to a damaged file.
    Exec(db_, "PRAGMA writable_schema=ON");
    sqlite3_stmt* st = nullptr;
    bool table = false;
    if (sqlite3_prepare_v2(db_,
                           "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'prefs' AND "
                           "sql NOT LIKE 'CREATE VIRTUAL%'",
                           -1, &st, nullptr) == SQLITE_OK)
        table = sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    if (!table) return;
    std::string key;
    Value v;
    // The table in its own order, as far as its pages read.
    bool whole = false;
    if (sqlite3_prepare_v2(db_, "SELECT key, type, value FROM prefs", -1, &st, nullptr) == SQLITE_OK) {
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW)
            if (ReadRow(st, 0, key, v)) salvaged_[key] = v;
        whole = rc == SQLITE_DONE;
    }
    sqlite3_finalize(st);
    if (whole) return;
    // Pages cut off or damaged: the keys the primary key's index still knows, each row
    // looked up on its own, so that one bad page costs only the rows on it.
    std::vector<std::string> known;
    if (sqlite3_prepare_v2(db_, "SELECT key FROM prefs INDEXED BY sqlite_autoindex_prefs_1 ORDER BY key", -1, &st,
                           nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            if (sqlite3_column_type(st, 0) == SQLITE_TEXT)
                known.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)),
                                   static_cast<size_t>(sqlite3_column_bytes(st, 0)));
    sqlite3_finalize(st);
    if (known.empty()) return;
    if (sqlite3_prepare_v2(db_, "SELECT key, type, value FROM prefs WHERE key = ?", -1, &st, nullptr) != SQLITE_OK)
        return;
    for (const std::string& k : known) {
        if (salvaged_.count(k)) continue;
        sqlite3_bind_text(st, 1, k.data(), static_cast<int>(k.size()), SQLITE_TRANSIENT);
        if (sqlite3_step(st) == SQLITE_ROW && ReadRow(st, 0, key, v) && key == k) salvaged_[key] = v;
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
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
              << "); it was kept as '" << aside.string() << "' and a fresh store was started";
    if (!values_.empty()) std::cerr << " with the " << values_.size() << " keys that could still be read";
    std::cerr << "\n";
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

bool Prefs::Commit() {
    if (readOnly_) TryReopenForWriting();
    return Write(std::chrono::steady_clock::now());
}

void Prefs::TryReopenForWriting() {
    // A store that could only be read: now and then, see whether it can be written again
    // (the folder made writable, space freed). What was read and changed since is this run's
    // progress, built on the store's own; it is written with the next commit.
    if (++commitsSinceReopen_ < kReopenEvery) return;
    commitsSinceReopen_ = 0;
    sqlite3* reading = db_;
    db_ = nullptr;
    std::string problem;
    if (OpenAt(file_, problem, Access::ReadWrite, false) == Failure::None) {
        sqlite3_close_v2(reading);
        readOnly_ = false;
        return;
    }
    db_ = reading;
}

bool Prefs::WriteOnce(std::string& problem) {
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
    if (!ok) {
        const int rc = sqlite3_extended_errcode(db_);
        Exec(db_, "ROLLBACK");
        // ROLLBACK sets its own result; keep the cause for the caller.
        lastError_ = rc;
    }
    return ok;
}

bool Prefs::Write(std::chrono::steady_clock::time_point waitUntil) {
    if (!db_ || dirty_.empty()) return true;
    if (readOnly_) return false;  // said once when the store was opened
    waitUntil_ = waitUntil;
    std::string problem;
    bool ok = WriteOnce(problem);
    if (!ok && ((lastError_ & 0xff) == SQLITE_FULL || (lastError_ & 0xff) == SQLITE_IOERR)) {
        // No room to make the write-ahead log longer: fold it into the store so that the next
        // transaction starts it again from its beginning, in the space it already has.
        Exec(db_, "PRAGMA wal_checkpoint(PASSIVE)");
        ok = WriteOnce(problem);
    }
    const bool busy = !ok && IsBusy(lastError_);
    waitUntil_ = {};
    if (!ok) {
        if (!reportedWriteFailure_) {
            if (busy)
                std::cerr << "outpost: the preference store '" << file_.string()
                          << "' is held by another program; saving goes on trying every frame\n";
            else
                std::cerr << "outpost: saving progress to '" << file_.string() << "' failed (" << problem
                          << "); will retry every frame\n";
            reportedWriteFailure_ = true;
        }
        return false;
    }
    dirty_.clear();
    ++commits_;
    return true;
}

}  // namespace outpost
