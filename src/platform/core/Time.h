#pragma once

#include <cstdint>

namespace outpost {

// Clocks of the running scene. Scaled time drives gameplay and `WaitForSeconds`;
// unscaled time keeps running while the game is frozen with a time scale of 0.
struct Time {
    static constexpr float kFixedStep = 0.02f;
    static constexpr float kMaxFrameTime = 0.1f;

    float deltaTime = 0;          // scaled, capped frame time
    float unscaledDeltaTime = 0;  // real frame time
    float fixedDeltaTime = kFixedStep;
    float timeScale = 1;
    double time = 0;           // scaled seconds since the scene was loaded
    double unscaledTime = 0;   // real seconds since the scene was loaded
    double fixedTime = 0;      // scaled time consumed by fixed steps
    uint64_t frameCount = 0;   // frames since the app started
};

// Settings the game asks of the device; the shell honours them and the dump shows them.
struct EngineSettings {
    int targetFrameRate = -1;  // -1: the platform default
    int vSyncCount = 1;
};

}  // namespace outpost
