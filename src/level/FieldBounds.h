#pragma once

#include "platform/core/Component.h"
#include "platform/core/MathTypes.h"
#include "platform/scene/Reflection.h"

namespace outpost {

// The edge of the playable field: no mover (the hero, the walker, every unit) stands beyond the
// rectangle from `min` to `max` (x and z, metres). Each physics step, before the bodies move, a
// mover past the edge is set back on it and its velocity out of the field is taken away, so
// it slides along the edge instead of walking off into the distance.
class FieldBounds : public Component {
public:
        Vec2 min{-59.5f, -59.5f};
    Vec2 max{59.5f, 129.5f};

    void OnPhysicsStep() override;

    bool Contains(const Vec3& p) const { return p.x >= min.x && p.x <= max.x && p.z >= min.y && p.z <= max.y; }
    Vec3 Clamp(const Vec3& p) const;

    static void Reflect(Reflection<FieldBounds>& r);

private:
    void Keep(SceneObject& mover);
};

}  // namespace outpost
