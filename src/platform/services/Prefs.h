#pragma once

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

    // Opens (or creates) the store at `file`. A file that cannot be opened or is not a valid
    // store is moved aside under a timestamped name and a fresh store is started; the one
    // line saying so goes to stderr. Returns false only when no store could be had at all
    // (the game then keeps its progress in memory for this run).
    bool Open(const std::filesystem::path& file);
    void Close();
    bool IsOpen() const { return db_ != nullptr; }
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
    // changed. A failed write keeps the keys dirty so the next commit tries again.
    bool Commit();
    size_t DirtyCount() const { return dirty_.size(); }
    uint64_t CommitCount() const { return commits_; }

    const std::map<std::string, Value>& All() const { return values_; }

private:
    bool OpenAt(const std::filesystem::path& file, std::string& problem);
    bool Validate(std::string& problem);
    bool UseJournal(std::string& problem);
    bool LoadRows(std::string& problem);
    void MoveAside(const std::string& problem);

    sqlite3* db_ = nullptr;
    std::filesystem::path file_;
    std::filesystem::path movedAside_;
    std::map<std::string, Value> values_;
    std::set<std::string> dirty_;
    uint64_t commits_ = 0;
    bool reportedWriteFailure_ = false;
};

}  // namespace outpost
