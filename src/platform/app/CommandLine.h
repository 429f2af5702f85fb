#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace outpost {

// The flags of `outpost` (docs/headless.md).
struct CommandLine {
    bool headless = false;
    bool offscreen = false;
    std::optional<double> seconds;
    std::optional<uint64_t> frames;
    float dt = 1.0f / 60.0f;
    uint64_t seed = 1;
    std::filesystem::path prefs;   // empty: the user data folder's prefs.sqlite
    std::filesystem::path scene;   // empty: assets/scenes/main.json
    std::filesystem::path script;
    std::filesystem::path dump;
    std::filesystem::path screenshot;
    float screenshotAt = 0;
    bool screenshotAtGiven = false;
    std::vector<std::string> print;  // objects whose UI text is printed at exit
    bool developer = false;  // the developer panel (docs/headless.md)
    bool autopilot = false;        // the game plays itself through the player's input path
    std::optional<uint64_t> levels;  // with --autopilot: the levels to play before it stops
    std::filesystem::path memoryLog;  // one line of memory use per simulated minute
    std::filesystem::path record;     // the recording of this run (docs/bug-reports.md)
    std::filesystem::path replay;     // a recording (or a bug report's folder) to play again
    std::filesystem::path framesTo;   // a replay's frames as PNGs, every `framesEvery`th
    uint64_t framesEvery = 1;
    double framesFrom = 0;            // seconds of the replay before its first picture
    std::filesystem::path bugReport;  // a bug report of the run, written as it ends
    bool chaos = false;                    // with --autopilot: it plays as a careless player (docs/chaos.md)
    std::filesystem::path recordScript;    // with --autopilot: the input it gives, written as a script
    bool dtGiven = false;                  // --dt was given: a window plays frames of it too
    bool watchdog = false;  // the game checks its own invariants as it runs (docs/watchdog.md)
    bool help = false;

    // The frames a headless run lasts: --frames, else --seconds (5 s when neither is given)
    // in frames of --dt, the last one reaching or passing the time.
    uint64_t HeadlessFrames() const;
};

// Parses argv. Throws std::invalid_argument with a readable message on a bad flag, a value
// that is itself a flag ("--print --headless"), a flag that does nothing in the run the others
// make ("--screenshot" with "--headless"), and on numbers that cannot be run: beyond their
// type's range, or more frames than 64 bits count.
CommandLine ParseCommandLine(int argc, char** argv);
std::string CommandLineUsage();

}  // namespace outpost
