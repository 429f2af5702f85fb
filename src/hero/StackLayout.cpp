/*
 * Moves the stacking cursor forward and back by plain arithmetic, leaving the caller to keep it
 * between calls.
 */
#include "hero/StackLayout.h"

namespace outpost::stack_layout {

Vec3 Advance(const Vec3& cursor) {
    Vec3 c = cursor;
    if (c.x >= 2 * kColumnStep) {
        c.x = kColumnStep;
        c.y += kRowStep;
    } else {
        c.x += kColumnStep;
    }
    if (c.y >= kLayerHeight) {
        c.y = 0;
        c.z -= kLayerStep;
    }
    return c;
}

Vec3 Retreat(const Vec3& cursor, const Vec3* top, size_t carried) {
    Vec3 c = cursor;
    // One column before the removed piece, so Advance refills its place: 0.32 gives 0.16, then
    // 0.32.
    if (top) c = Vec3(top->x - kColumnStep, top->y, top->z);
    if (carried == 1) c.x = 0;
    return c;
}

}  // namespace outpost::stack_layout
