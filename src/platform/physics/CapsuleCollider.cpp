/*
 * Turns a capsule's radius and whole height into a scaled radius and the half length of its
 * straight middle.
 */
#include "platform/physics/CapsuleCollider.h"

#include <algorithm>
#include <cmath>

namespace outpost {

void CapsuleCollider::Reflect(Reflection<CapsuleCollider>& r) {
    r.Base<Collider>();
    r.Field("radius", &CapsuleCollider::radius, 0, kMaxWorldCoordinate);
    r.Field("height", &CapsuleCollider::height, 0, kMaxWorldCoordinate);
}

void CapsuleCollider::FillShape(WorldShape& shape, const Vec3& lossyScale) const {
    shape.radius = std::abs(radius) * std::max(lossyScale.x, lossyScale.z);
    // With the defaults at scale 1, halfHeight is 2 * 0.5 - 0.5 = 0.5.
    const float whole = std::abs(height) * lossyScale.y;
    // A capsule shorter than its diameter is a sphere.
    shape.halfHeight = std::max(0.0f, whole * 0.5f - shape.radius);
}

}  // namespace outpost
