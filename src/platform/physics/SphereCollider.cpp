#include "platform/physics/SphereCollider.h"

#include <algorithm>
#include <cmath>

namespace outpost {

void SphereCollider::Reflect(Reflection<SphereCollider>& r) {
    r.Base<Collider>();
    r.Field("radius", &SphereCollider::radius, 0, kMaxWorldCoordinate);
}

void SphereCollider::FillShape(WorldShape& shape, const Vec3& lossyScale) const {
    // A sphere stays round: the largest axis of the scale wins.
    shape.radius = std::abs(radius) * std::max({lossyScale.x, lossyScale.y, lossyScale.z});
}

}  // namespace outpost
