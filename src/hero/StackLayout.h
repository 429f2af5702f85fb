#pragma once

#include <cstddef>

#include "platform/core/MathTypes.h"

namespace outpost {

// Where the carried pieces sit on the hero's back, as a cursor in the inventory's local
// space: the position of the last piece placed. Pieces go two to a row (x), rows climb (y) up
// to a layer's height, then a new layer starts behind (z).
namespace stack_layout {

inline constexpr float kColumnStep = 0.16f;
inline constexpr float kRowStep = 0.19f;
inline constexpr float kLayerHeight = 3.0f;
inline constexpr float kLayerStep = 0.16f;

// The cursor after one more piece is placed.
Vec3 Advance(const Vec3& cursor);

// The cursor after the top piece is handed away. `top` is the local position of that piece,
// or null when it is already gone (the cursor then stays); `carried` counts the pieces before
// the hand-over: the last one leaves the cursor at the start of its row.
Vec3 Retreat(const Vec3& cursor, const Vec3* top, size_t carried);

}  // namespace stack_layout

}  // namespace outpost
