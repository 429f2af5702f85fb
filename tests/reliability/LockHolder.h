#pragma once

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ChildProcess.h"

extern char** environ;

namespace outpost::testing {

// Another program holding an SQLite lock on a store file (tests/reliability/lock_holder_main.cpp):
// "exclusive" keeps every other connection out, "write" keeps an open write transaction.
// The lock is held once the object is made (Held()) and until Release() or the end of the
// object; with `forMillis` the holder lets go by itself after that long.
class LockHolder {
public:
    LockHolder(const std::filesystem::path& store, const std::string& mode, int forMillis = -1) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0) return;
        if (::pipe2(out, O_CLOEXEC) != 0) {
            ::close(in[0]);
            ::close(in[1]);
            return;
        }
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
        std::vector<std::string> args = ChildArgv(OUTPOST_LOCK_HOLDER);
        args.insert(args.end(), {store.string(), mode});
        if (forMillis >= 0) args.push_back(std::to_string(forMillis));
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, args[0].c_str(), &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        // "held" once the lock is taken; end of file if the holder failed.
        std::string got;
        char c;
        pollfd p{out[0], POLLIN, 0};
        while (pid_ > 0 && got.size() < 5 && ::poll(&p, 1, 10000) > 0 && ::read(out[0], &c, 1) == 1) got += c;
        ::close(out[0]);
        held_ = got == "held\n";
    }
    ~LockHolder() { Release(); }
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    bool Held() const { return held_; }

    // Lets go of the lock (rolling back what the holder wrote) and waits for it to end.
    void Release() {
        if (stdin_ >= 0) ::close(stdin_);
        stdin_ = -1;
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    bool held_ = false;
};

}  // namespace outpost::testing
