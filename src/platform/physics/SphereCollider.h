/*
 * Describes a ball to the collider base: Shape reports the kind, FillShape writes the radius
 * scaled to world size.
 */
#pragma once

#include "platform/physics/Collider.h"

namespace outpost {

class SphereCollider : public Collider {
public:
    float radius = 0.5f;

    ColliderShape Shape() const override { return ColliderShape::Sphere; }
    static void Reflect(Reflection<SphereCollider>& r);

protected:
    void FillShape(WorldShape& shape, const Vec3& lossyScale) const override;
};

}  // namespace outpost
