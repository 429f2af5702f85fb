#pragma once

#include <cstdint>

namespace outpost {

// A set of the scene's layers (at most 32). Scene files list the layer names.
struct LayerMask {
    uint32_t bits = 0;
    bool Contains(int layer) const { return layer >= 0 && layer < 32 && (bits >> layer) & 1u; }
    static LayerMask All() { return {0xFFFFFFFFu}; }
    static LayerMask Of(int layer) { return {layer >= 0 && layer < 32 ? (1u << layer) : 0u}; }
};

}  // namespace outpost
