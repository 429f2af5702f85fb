#pragma once

#include <glm/geometric.hpp>

#include "platform/core/MathTypes.h"

namespace outpost::autopilot {

// Tells when the hero meets a wall: pushed for a whole second and no more than half a metre
// further on. Only the places a second apart are compared, so a hero that shakes on the spot
// (pressed into a corner, bounced back each step) is stopped all the same.
class WallWatch {
public:
    static constexpr double kWindow = 1.0;  // seconds of pushing
    static constexpr float kLeast = 0.5f;   // metres it must make in that time

    // Once a frame: where the hero is, and whether the stick is pushed. True when it met a wall.
    bool Stopped(double now, const Vec3& at, bool pushed) {
        if (!pushed) Restart(now);
        if (now < since_) return false;
        if (fresh_) {
            from_ = at;
            fresh_ = false;
        }
        if (!pushed || now - since_ < kWindow) return false;
        const bool stopped = glm::length(Vec2(at.x - from_.x, at.z - from_.z)) < kLeast;
        Restart(now);
        from_ = at;
        fresh_ = false;
        return stopped;
    }
    // Counts afresh from the moment given (a new goal: now; a step aside: when it ends), from
    // where the hero is then.
    void Restart(double from) {
        since_ = from;
        fresh_ = true;
    }

private:
    double since_ = 0;
    bool fresh_ = true;  // the place to count from is taken at the next look
    Vec3 from_{0, 0, 0};
};

}  // namespace outpost::autopilot
