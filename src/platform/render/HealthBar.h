#pragma once

#include "platform/core/MathTypes.h"
#include "platform/render/Visual.h"
#include "platform/scene/Reflection.h"

namespace outpost {

// A bar over a unit or building that shows how much of its health is left: `fill` of it in
// `fillColor` from the left, the rest in `backColor`. It hangs `offset` metres above the
// object (world axes, so it stays upright as the unit turns) and always faces the camera;
// `size` is its width and height in metres.
class HealthBar : public Visual {
public:
    float fill = 1;
    Vec2 size{1.2f, 0.15f};
    Vec3 offset{0, 2, 0};
    Color fillColor{0.2f, 0.85f, 0.25f, 1};
    Color backColor{0.1f, 0.1f, 0.1f, 0.7f};

    float Fill() const { return fill; }
    void Fill(float value) { fill = value; }

    void Submit(RenderQueue& queue) const override;

    static void Reflect(Reflection<HealthBar>& r);
    void DumpState(nlohmann::json& out) const override;
};

}  // namespace outpost
