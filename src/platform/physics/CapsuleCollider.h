#pragma once

#include "platform/physics/Collider.h"

namespace outpost {

// Upright capsule: `height` is the whole height, caps included, along the object's y axis.
class CapsuleCollider : public Collider {
public:
    float radius = 0.5f;
    float height = 2.0f;

    ColliderShape Shape() const override { return ColliderShape::Capsule; }
    static void Reflect(Reflection<CapsuleCollider>& r);

protected:
    void FillShape(WorldShape& shape, const Vec3& lossyScale) const override;
};

}  // namespace outpost
