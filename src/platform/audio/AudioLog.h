#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace outpost {

// What was played lately, in order, for tests to read. Lives in the world (AppState), so it
// spans scene reloads. Every sound of a session passes through it, so it keeps only the last
// `kKept` to `2 * kKept` of them: a long session's memory stays flat.
struct AudioLog {
    struct Entry {
        std::string clip;
        double time = 0;
        float volume = 1;
        float listenerVolume = 1;  // the global volume when it started
    };
    static constexpr size_t kKept = 1024;
    std::vector<Entry> played;

    void Add(Entry entry) {
        if (played.size() >= 2 * kKept) played.erase(played.begin(), played.end() - kKept);
        played.push_back(std::move(entry));
    }
    // Seconds a clip lasts when nothing knows better (headless, no decoded data).
    float defaultClipLength = 1.0f;
};

}  // namespace outpost
