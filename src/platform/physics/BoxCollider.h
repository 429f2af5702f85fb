/*
 * Box whose size is its full edge lengths before the object's scale, halved only when the shape is
 * filled.
 */
#pragma once

#include "platform/physics/Collider.h"

namespace outpost {

class BoxCollider : public Collider {
public:
    Vec3 size{1, 1, 1};

    ColliderShape Shape() const override { return ColliderShape::Box; }
    static void Reflect(Reflection<BoxCollider>& r);

protected:
    void FillShape(WorldShape& shape, const Vec3& lossyScale) const override;
};

}  // namespace outpost
