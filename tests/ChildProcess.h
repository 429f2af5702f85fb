#pragma once

// The programs the tests start as child processes (the game, the kill probe, the lock holder).
// In a cross build they are programs of another processor, started through the emulator
// (CMAKE_CROSSCOMPILING_EMULATOR), which the build hands over as OUTPOST_EMULATOR: its words
// joined by spaces, empty in a native build.

#include <sstream>
#include <string>
#include <vector>

namespace outpost::testing {

// A shell command line's program: the program itself, behind the emulator if there is one.
inline std::string ChildCommand(const std::string& program) {
    const std::string emulator = OUTPOST_EMULATOR;
    return emulator.empty() ? program : emulator + " " + program;
}

// The head of a posix_spawn argument vector: the emulator's words, then the program. Its
// first word is what to spawn.
inline std::vector<std::string> ChildArgv(const std::string& program) {
    std::vector<std::string> argv;
    std::istringstream words(OUTPOST_EMULATOR);
    for (std::string w; words >> w;) argv.push_back(w);
    argv.push_back(program);
    return argv;
}

}  // namespace outpost::testing
