#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <set>
#include <string>

struct sqlite3;

namespace outpost {

// The preference store: 32-bit integers and floats under exact string keys, the only saved
// progress of the game. Reads and writes go to memory at once; the keys written since the
// last commit are written to SQLite in one transaction by Commit() (the scene commits at the
// end of every frame, at background and at quit), so a crash loses at most the last frame.
// A commit never waits for another program that holds the file: it keeps its keys dirty and
// the next one tries again. Only Close() (a clean quit) waits, for a bounded time.
class Prefs {
public:
    enum class Type { Int, Float };
    struct Value {
        Type type = Type::Int;
        int32_t i = 0;
        float f = 0;
        bool operator==(const Value&) const = default;
    };

    Prefs() = default;  // memory only, until Open()
    ~Prefs();
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    // How long opening waits for another program that holds the file, and how long the last
    // commit of Close() waits for it.
    static constexpr std::chrono::milliseconds kOpenWait{2000};
    static constexpr std::chrono::milliseconds kCloseWait{3000};

    // How many commits a store that could only be read waits between two tries to open it for
    // writing again (a second at 60 frames a second).
    static constexpr int kReopenEvery = 60;

    // Opens (or creates) the store at `file`. A file that is not a valid store is moved aside
    // under a timestamped name and a fresh store is started with every row that could still
    // be read from it; the one line saying so goes to stderr. Trouble of the machine (a full
    // disk, an I/O error, no permission, no file descriptor left) is not damage: the file is
    // left as it is. Returns false when no store could be had (the game then keeps its
    // progress in memory for this run and never writes over the file): the path names
    // something that is not a regular file (Refused()), another program kept the file locked
    // for all of kOpenWait, the file could not be read at all, or nothing could be created
    // there. A store that can be read but not written opens read-only (ReadOnly()).
    bool Open(const std::filesystem::path& file);
    // Commits what is still dirty (waiting up to kCloseWait for a busy file) and closes.
    void Close();
    bool IsOpen() const { return db_ != nullptr; }
    // The last Open() refused its path (a folder, a device, a FIFO, a symbolic link) and
    // touched nothing there.
    bool Refused() const { return refused_; }
    // The store was read but cannot be written for now (a read-only folder, a full disk at
    // start): the game plays from what was read, nothing is saved, and every kReopenEvery
    // commits it tries to open the file for writing again.
    bool ReadOnly() const { return readOnly_; }
    const std::filesystem::path& FilePath() const { return file_; }
    // Where a damaged store was moved on open; empty when none was.
    const std::filesystem::path& MovedAside() const { return movedAside_; }

    bool HasKey(const std::string& key) const;
    // A missing key reads 0. A key stored as the other type reads as its numeric value
    // (a float read as an integer is truncated towards zero and clamped to the int range).
    int32_t GetInt(const std::string& key) const;
    float GetFloat(const std::string& key) const;
    void SetInt(const std::string& key, int32_t value);
    void SetFloat(const std::string& key, float value);

    // Writes every key changed since the last commit in one transaction; a no-op when nothing
    // changed. A failed write, or a file that another program holds at this moment, keeps the
    // keys dirty so the next commit tries again. Never waits.
    bool Commit();
    size_t DirtyCount() const { return dirty_.size(); }
    uint64_t CommitCount() const { return commits_; }

    const std::map<std::string, Value>& All() const { return values_; }

private:
    // Why an open attempt failed: a file that is not a store, one held by another program,
    // a file the machine cannot give us now (full disk, I/O error, permissions, descriptors),
    // or a path where no file could be made.
    enum class Failure { None, Damaged, Busy, Unavailable, CannotCreate };
    enum class Access { ReadWrite, ReadOnly, Immutable };

    Failure OpenAt(const std::filesystem::path& file, std::string& problem, Access access, bool loadRows);
    Failure CreateStore(const std::filesystem::path& file, std::string& problem);
    Failure Validate(std::string& problem, bool writable, bool& empty);
    Failure SchemaFailure(std::string& problem, bool& empty);
    Failure CreateTableInPlace(std::string& problem);
    Failure UseJournal(std::string& problem);
    Failure LoadRows(std::string& problem);
    Failure Fail(std::string& problem);
    void Salvage();
    bool MoveAside(const std::string& problem);
    bool Write(std::chrono::steady_clock::time_point waitUntil);
    bool WriteOnce(std::string& problem);
    void TryReopenForWriting();
    static int WaitWhileBusy(void* self, int attempt);

    sqlite3* db_ = nullptr;
    std::filesystem::path file_;
    std::filesystem::path movedAside_;
    std::map<std::string, Value> values_;
    std::set<std::string> dirty_;
    uint64_t commits_ = 0;
    // The rows that could still be read from a store found damaged, for the fresh one.
    std::map<std::string, Value> salvaged_;
    bool refused_ = false;
    bool readOnly_ = false;
    int commitsSinceReopen_ = 0;
    bool reportedWriteFailure_ = false;
    // SQLite's extended result code of the last failed write transaction.
    int lastError_ = 0;
    // Until when SQLite may wait for a lock held by another connection.
    std::chrono::steady_clock::time_point waitUntil_{};
};

}  // namespace outpost
