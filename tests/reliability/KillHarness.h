#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ChildProcess.h"
#include "KillScheme.h"

extern char** environ;

// Runs the kill probe as a child process, kills it with SIGKILL at a chosen moment and judges
// the store it leaves. Shared by the kill test (a few dozen kills) and bench/soak_kill.
namespace outpost::killtest {

namespace fs = std::filesystem;

inline constexpr const char* kSite = "SiteKill";

// The probe's scene: one construction-site-like object whose name keys formed keys.
inline void WriteProbeScene(const fs::path& file) {
    std::ofstream(file) << R"({ "objects": [ { "name": ")" << kSite
                        << R"(", "components": [ { "type": "KillWriter" } ] } ] })" << "\n";
}

struct ProbeRun {
    int32_t lastReported = -1;  // the last frame the child saw committed; -1 when none
    bool killed = false;        // ended by our SIGKILL (not by itself)
    int exitCode = -1;          // when it ended by itself
    std::string error;          // a failure of the harness itself (spawn, timeout)
    std::string stderrText;
};

// When to kill: after the child has reported `afterReports` commits (0: do not wait for any),
// then `delayMicros` more.
struct KillPlan {
    int afterReports = 0;
    int delayMicros = 0;
    bool kill = true;          // false: let it run to its own end (with --frames)
    uint64_t frames = 100000000;
};

inline ProbeRun SpawnProbe(const fs::path& probe, const fs::path& scene, const fs::path& store, const fs::path& errFile,
                      const KillPlan& plan) {
    ProbeRun run;
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0) {
        run.error = "pipe failed";
        return run;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&fa, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string frames = std::to_string(plan.frames);
    std::vector<std::string> args = testing::ChildArgv(probe.string());
    args.insert(args.end(), {"--headless", "--frames", frames, "--prefs", store.string(), "--scene", scene.string()});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0].c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        run.error = "cannot start " + probe.string();
        return run;
    }

    std::string pending;
    int reports = 0;
    bool sent = false;
    auto readAvailable = [&](int timeoutMs) {
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) return true;  // nothing yet
        char buf[4096];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) return false;  // the child is gone
        pending.append(buf, static_cast<size_t>(n));
        size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            run.lastReported = std::stoi(pending.substr(0, nl));
            ++reports;
            pending.erase(0, nl + 1);
        }
        return true;
    };
    auto sendKill = [&] {
        if (plan.delayMicros > 0) std::this_thread::sleep_for(std::chrono::microseconds(plan.delayMicros));
        ::kill(pid, SIGKILL);
        sent = true;
    };

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    if (plan.kill && plan.afterReports == 0) sendKill();
    bool open = true;
    while (open) {
        if (plan.kill && !sent && reports >= plan.afterReports) sendKill();
        open = readAvailable(sent ? 1000 : 20);
        if (!sent && std::chrono::steady_clock::now() > deadline) {
            run.error = "the probe reported " + std::to_string(reports) + " commits in 15 s";
            ::kill(pid, SIGKILL);
            sent = true;
        }
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    std::ifstream err(errFile);
    std::ostringstream text;
    text << err.rdbuf();
    run.stderrText = text.str();
    return run;
}

// The store's table exactly as the game makes it, and SQLite's own full check.
inline std::string CheckSchema(const fs::path& store) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(store.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        std::string e = db ? sqlite3_errmsg(db) : "cannot open";
        sqlite3_close_v2(db);
        return "store does not open: " + e;
    }
    std::string fault;
    auto one = [&](const char* sql) {
        sqlite3_stmt* st = nullptr;
        std::string r;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW &&
            sqlite3_column_text(st, 0))
            r = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        else
            r = std::string("(") + sqlite3_errmsg(db) + ")";
        sqlite3_finalize(st);
        return r;
    };
    const std::string check = one("PRAGMA integrity_check");
    if (check != "ok") fault = "integrity check: " + check;
    if (fault.empty() && one("SELECT count(*) FROM sqlite_master") == "0") {
        // killed in the very first start-up before the table was made: the next one makes it
        sqlite3_close_v2(db);
        return {};
    }
    const std::string table = one("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'prefs'");
    const std::string others = one("SELECT count(*) FROM sqlite_master WHERE name <> 'prefs' AND name <> 'sqlite_autoindex_prefs_1'");
    const std::string want =
        "CREATE TABLE prefs(key TEXT PRIMARY KEY, type TEXT NOT NULL CHECK (type IN ('int','float')), value NOT NULL)";
    if (fault.empty() && table != want) fault = "schema changed: " + table;
    if (fault.empty() && others != "0") fault = "schema changed: " + others + " other objects";
    sqlite3_close_v2(db);
    return fault;
}

inline bool HasDamagedCopies(const fs::path& dir) {
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".damaged-") != std::string::npos) return true;
    return false;
}

struct Judgement {
    int32_t frame = 0;
    std::string fault;
};

// Opens the store as the game would and judges it against the last frame known committed.
// `floor` is the newest frame known to be committed (reported, or found by the last check);
// the store must hold it or the one frame after it.
inline Judgement JudgeStore(const fs::path& store, int32_t floor) {
    Judgement j;
    const fs::path dir = store.parent_path();
    if (fs::exists(store) && fs::file_size(store) > 0) {
        j.fault = CheckSchema(store);
        if (!j.fault.empty()) return j;
    }
    Prefs prefs;
    if (!prefs.Open(store)) {
        j.fault = "the store did not open";
        return j;
    }
    if (!prefs.MovedAside().empty() || HasDamagedCopies(dir)) {
        j.fault = "the store was taken for damaged and moved aside";
        return j;
    }
    const Verdict v = Check(prefs.All(), kSite);
    prefs.Close();
    j.frame = v.frame;
    j.fault = v.fault;
    if (!j.fault.empty()) return j;
    if (v.frame < floor)
        j.fault = "frame " + std::to_string(floor) + " was committed but the store holds frame " +
                  std::to_string(v.frame) + " (lost)";
    else if (v.frame > floor + 1)
        j.fault = "the store holds frame " + std::to_string(v.frame) + ", past the frame being written (" +
                  std::to_string(floor + 1) + ")";
    return j;
}

}  // namespace outpost::killtest
