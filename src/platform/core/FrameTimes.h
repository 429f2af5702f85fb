#pragma once

#include <chrono>
#include <cstddef>
#include <vector>

namespace outpost {

// Where the last frame's time went, on the steady clock, taken as `Scene::Frame` runs: a few
// clock reads per frame and per system, cheap enough to stay on in every build. Benchmarks and
// the developer's tools read it after a frame; nothing in the frame depends on it.
struct FrameTimes {
    double frame = 0;    // seconds of the whole `Scene::Frame`
    // Components' own code: start routines, the physics-step, frame and late hooks, and the
    // timed sequences (next frame, seconds, conditions, end of frame). Hooks that a system
    // calls (contacts from the physics step, pointer handlers from the UI's input, the overlay's
    // repaint) count with that system.
    double scripts = 0;
    // The end of the frame: removal of what was destroyed, compaction, the store's commit and a
    // reload when one was asked for.
    double housekeeping = 0;
    // Each scene system's calls of the frame (input, fixed steps, after sequences, render, end
    // of frame), in the order the scene lists its systems.
    std::vector<double> systems;

    void Clear(size_t systemCount) {
        frame = scripts = housekeeping = 0;
        systems.assign(systemCount, 0.0);
    }
};

// Adds the time from its making to its end to a figure of `FrameTimes`.
class FrameTimer {
public:
    explicit FrameTimer(double& into) : into_(into), start_(std::chrono::steady_clock::now()) {}
    ~FrameTimer() { into_ += std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }
    FrameTimer(const FrameTimer&) = delete;
    FrameTimer& operator=(const FrameTimer&) = delete;

private:
    double& into_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace outpost
