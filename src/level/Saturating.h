#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

// Arithmetic on the game's saved counts (money, pieces, levels, capacities, costs). The store
// keeps 32-bit integers, and an edited or very old store can hold one at its limit: a sum, a
// difference or a product that would leave the range stops at its end instead of wrapping
// (in a release build, money at the maximum would turn negative after one exchange).
namespace outpost {

inline int32_t Saturate(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                                                     std::numeric_limits<int32_t>::max()));
}
inline int32_t SaturatingAdd(int32_t a, int32_t b) { return Saturate(int64_t{a} + b); }
inline int32_t SaturatingSub(int32_t a, int32_t b) { return Saturate(int64_t{a} - b); }
inline int32_t SaturatingMul(int32_t a, int32_t b) { return Saturate(int64_t{a} * b); }

}  // namespace outpost
