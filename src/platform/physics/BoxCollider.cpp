/*
 * Turns a box's full edge lengths into scaled half extents for ComputeWorldShape; a negative size
 * counts as positive.
 */
#include "platform/physics/BoxCollider.h"

namespace outpost {

void BoxCollider::Reflect(Reflection<BoxCollider>& r) {
    r.Base<Collider>();
    r.Field("size", &BoxCollider::size, -kMaxWorldCoordinate, kMaxWorldCoordinate);
}

void BoxCollider::FillShape(WorldShape& shape, const Vec3& lossyScale) const {
    shape.halfExtents = glm::abs(size) * lossyScale * 0.5f;
}

}  // namespace outpost
