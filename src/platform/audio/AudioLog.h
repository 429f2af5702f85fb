#pragma once

#include <string>
#include <vector>

namespace outpost {

// What was played, in order: the silent device of headless runs keeps it for tests and the
// dump. Lives in the world (AppState), so it spans scene reloads.
struct AudioLog {
    struct Entry {
        std::string clip;
        double time = 0;
        float volume = 1;
        float listenerVolume = 1;  // the global volume when it started
    };
    std::vector<Entry> played;
    // Seconds a clip lasts when nothing knows better (headless, no decoded data).
    float defaultClipLength = 1.0f;
};

}  // namespace outpost
