#pragma once

#include <cmath>

#include "platform/core/Input.h"

namespace outpost {

// The steering a desktop player gives with WASD or the arrow keys, as the same kind of value
// the touch joystick gives: each component in [-1, 1], length at most 1 (diagonals are
// normalised), x to the right, y forward.
inline Vec2 KeyboardSteering(const Input& input) {
    Vec2 v(0, 0);
    if (input.Key("D") || input.Key("Right")) v.x += 1;
    if (input.Key("A") || input.Key("Left")) v.x -= 1;
    if (input.Key("W") || input.Key("Up")) v.y += 1;
    if (input.Key("S") || input.Key("Down")) v.y -= 1;
    const float len = std::sqrt(v.x * v.x + v.y * v.y);
    return len > 1 ? v / len : v;
}

}  // namespace outpost
