#include <gtest/gtest.h>

#include <cmath>

#include "autopilot/WallWatch.h"

namespace outpost::testing {
namespace {

using autopilot::WallWatch;

// Two seconds of pushing at 60 frames a second, the hero's place a function of the frame:
// the frame at which the watch first says "a wall" (-1: never).
template <typename Place>
int FirstStop(Place place, bool pushed = true) {
    WallWatch watch;
    watch.Restart(0);
    for (int frame = 0; frame <= 120; ++frame)
        if (watch.Stopped(frame / 60.0, place(frame), pushed)) return frame;
    return -1;
}

TEST(WallWatch, PushedForASecondAndNoFurtherOnIsAWallWhateverTheShaking) {
    const struct {
        const char* what;
        Vec3 (*place)(int frame);
        bool wall;
    } cases[] = {
        {"standing still", [](int) { return Vec3(-18.4f, 0, -12.8f); }, true},
        // Pressed into a corner and bounced back each step: 0.45 m one frame, back the next.
        {"shaking 0.45 m on the spot", [](int f) { return Vec3(-18.4f + (f % 2 ? 0.45f : 0.0f), 0, -12.8f); }, true},
        {"creeping 0.3 m a second", [](int f) { return Vec3(f * 0.005f, 0, 0); }, true},
        {"walking 5 m a second", [](int f) { return Vec3(f * (5.0f / 60), 0, 0); }, false},
        {"walking round in a 1 m circle", [](int f) {
             return Vec3(std::cos(f * 0.2f), 0, std::sin(f * 0.2f));
         }, false},
    };
    for (const auto& c : cases) {
        const int frame = FirstStop(c.place);
        if (c.wall)
            EXPECT_EQ(frame, 60) << c.what;  // after one second, not before
        else
            EXPECT_EQ(frame, -1) << c.what;
    }
}

TEST(WallWatch, CountsOnlyWhilePushedAndFromTheEndOfAStepAside) {
    const auto still = [](int) { return Vec3(0, 0, 0); };
    EXPECT_EQ(FirstStop(still, false), -1);  // a hero left standing has met nothing

    // A step aside until 0.5 s: the second is counted from then, from where the step ended.
    WallWatch watch;
    watch.Restart(0.5);
    int stoppedAt = -1;
    for (int frame = 0; frame <= 120 && stoppedAt < 0; ++frame) {
        const Vec3 at = frame < 30 ? Vec3(frame * 0.1f, 0, 0) : Vec3(3, 0, 0);  // aside, then stopped
        if (watch.Stopped(frame / 60.0, at, true)) stoppedAt = frame;
    }
    EXPECT_EQ(stoppedAt, 90);
}

}  // namespace
}  // namespace outpost::testing
