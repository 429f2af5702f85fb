#pragma once

#include <cstdint>
#include <vector>

#include "platform/core/MathTypes.h"
#include "platform/core/Enum.h"

namespace outpost {

// The shapes the game is drawn with. Sizes follow the usual editor conventions: box 1 m on
// each side, sphere 1 m across, capsule and cylinder 2 m tall and 1 m across, cone 1 m tall
// and 1 m across at the base, plane 1 m x 1 m lying in x-z facing up; all centred on the
// object's origin.
enum class PrimitiveType { Box, Sphere, Capsule, Cylinder, Cone, Plane };
}  // namespace outpost
OUTPOST_ENUM(outpost::PrimitiveType, Box, Sphere, Capsule, Cylinder, Cone, Plane)

namespace outpost {

inline constexpr int kPrimitiveCount = 6;

struct MeshData {
    std::vector<Vec3> positions;
    std::vector<Vec3> normals;
    std::vector<uint32_t> indices;
    size_t TriangleCount() const { return indices.size() / 3; }
};

// How finely a round primitive is cut: `Full` for what is seen, `Shadow` for the shadow map,
// where a silhouette of half the segments casts the same shadow at its resolution.
enum class MeshDetail { Full, Shadow };
MeshData MakePrimitive(PrimitiveType type, MeshDetail detail = MeshDetail::Full);

}  // namespace outpost
