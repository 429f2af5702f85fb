#include "platform/services/Prefs.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iostream>
#include <limits>
#include <vector>

namespace outpost {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSchema =
    "CREATE TABLE prefs(key TEXT PRIMARY KEY, type TEXT NOT NULL CHECK (type IN ('int','float')), value NOT NULL)";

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

}  // namespace

Prefs::~Prefs() { Close(); }

void Prefs::Close() {
    if (!db_) return;
    Commit();
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

bool Prefs::Open(const fs::path& file) {
    Close();
    values_.clear();
    dirty_.clear();
    movedAside_.clear();
    file_ = file;
    std::string problem;
    if (OpenAt(file, problem)) return true;
    MoveAside(problem);
    values_.clear();
    std::string second;
    if (OpenAt(file, second)) return true;
    std::cerr << "outpost: no preference store could be opened at '" << file.string() << "' (" << second
              << "); progress of this run is kept in memory only\n";
    return false;
}

bool Prefs::OpenAt(const fs::path& file, std::string& problem) {
    std::error_code ec;
    if (file.has_parent_path()) fs::create_directories(file.parent_path(), ec);
    const bool existed = fs::exists(file, ec);
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        problem = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        if (db) sqlite3_close_v2(db);
        // A missing folder we cannot create, or a path we may not write: nothing to move aside.
        if (!existed) problem = "cannot create: " + problem;
        return false;
    }
    db_ = db;
    if (!existed) ::chmod(file.c_str(), 0600);  // saved progress is the player's own
    sqlite3_busy_timeout(db_, 2000);
    if (!Validate(problem) || !LoadRows(problem)) {
        sqlite3_close_v2(db_);
        db_ = nullptr;
        return false;
    }
    return true;
}

bool Prefs::Validate(std::string& problem) {
    // Nothing is written until the file has proved to be ours: a file that is moved aside
    // must be kept exactly as it was found (switching it to WAL would rewrite its header).
    sqlite3_stmt* st = nullptr;
    // The full check, not quick_check: an index that disagrees with its table passes the quick
    // one, and the next write through that index would delete a row of the player's progress.
    if (sqlite3_prepare_v2(db_, "PRAGMA integrity_check", -1, &st, nullptr) != SQLITE_OK) {
        problem = sqlite3_errmsg(db_);
        return false;
    }
    std::string check;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const unsigned char* t = sqlite3_column_text(st, 0);
        if (t && check.empty()) check = reinterpret_cast<const char*>(t);
    }
    sqlite3_finalize(st);
    if (check != "ok") {
        // SQLite reports one damaged page a line; the report on stderr stays one line.
        std::replace(check.begin(), check.end(), '\n', ' ');
        if (check.size() > 200) check = check.substr(0, 200) + "...";
        problem = check.empty() ? sqlite3_errmsg(db_) : "integrity check: " + check;
        return false;
    }

    int tables = 0;
    bool hasPrefs = false;
    if (sqlite3_prepare_v2(db_, "SELECT name FROM sqlite_master WHERE type='table'", -1, &st, nullptr) != SQLITE_OK) {
        problem = sqlite3_errmsg(db_);
        return false;
    }
    while (sqlite3_step(st) == SQLITE_ROW) {
        ++tables;
        const unsigned char* t = sqlite3_column_text(st, 0);
        if (t && std::string(reinterpret_cast<const char*>(t)) == "prefs") hasPrefs = true;
    }
    sqlite3_finalize(st);
    if (!hasPrefs) {
        if (tables > 0) {
            problem = "it is an SQLite file but holds no preference table";
            return false;
        }
        // A new file, or one left empty by a kill during the very first start-up.
        return UseJournal(problem) && Exec(db_, kSchema, &problem);
    }

    // The columns must be exactly ours, in order.
    struct Col {
        std::string name, type;
        bool notNull;
        int pk;
    };
    const std::vector<Col> expected = {{"key", "TEXT", false, 1}, {"type", "TEXT", true, 0}, {"value", "", true, 0}};
    std::vector<Col> found;
    sqlite3_prepare_v2(db_, "PRAGMA table_info(prefs)", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        auto text = [&](int i) {
            const unsigned char* t = sqlite3_column_text(st, i);
            return t ? std::string(reinterpret_cast<const char*>(t)) : std::string();
        };
        found.push_back({text(1), text(2), sqlite3_column_int(st, 3) != 0, sqlite3_column_int(st, 5)});
    }
    sqlite3_finalize(st);
    bool same = found.size() == expected.size();
    for (size_t i = 0; same && i < found.size(); ++i)
        same = found[i].name == expected[i].name && found[i].type == expected[i].type &&
               found[i].notNull == expected[i].notNull && found[i].pk == expected[i].pk;
    // The columns alone are not enough: a table with other constraints (a changed CHECK)
    // opens, then refuses every commit. Ours is always made from kSchema, word for word.
    if (same) {
        sqlite3_prepare_v2(db_, "SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'prefs'", -1, &st,
                           nullptr);
        const unsigned char* sql = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_text(st, 0) : nullptr;
        same = sql && std::string(reinterpret_cast<const char*>(sql)) == kSchema;
        sqlite3_finalize(st);
    }
    if (!same) {
        problem = "its preference table has another layout";
        return false;
    }
    return UseJournal(problem);
}

bool Prefs::UseJournal(std::string& problem) {
    // WAL with NORMAL survives a killed process; only a power cut may lose the last commits.
    return Exec(db_, "PRAGMA journal_mode=WAL", &problem) && Exec(db_, "PRAGMA synchronous=NORMAL", &problem);
}

bool Prefs::LoadRows(std::string& problem) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT key, type, value FROM prefs", -1, &st, nullptr) != SQLITE_OK) {
        problem = sqlite3_errmsg(db_);
        return false;
    }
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
        problem = sqlite3_errmsg(db_);
        return false;
    }
    return true;
}

void Prefs::MoveAside(const std::string& problem) {
    std::error_code ec;
    fs::path aside = file_;
    aside += ".damaged-" + Stamp();
    for (int n = 1; fs::exists(aside, ec); ++n) {
        aside = file_;
        aside += ".damaged-" + Stamp() + "-" + std::to_string(n);
    }
    fs::rename(file_, aside, ec);
    if (ec) {
        std::cerr << "outpost: the saved progress at '" << file_.string() << "' could not be read (" << problem
                  << ") nor moved aside (" << ec.message() << ")\n";
        return;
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
    if (!db_ || dirty_.empty()) return true;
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
    if (!ok) {
        Exec(db_, "ROLLBACK");
        if (!reportedWriteFailure_) {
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
