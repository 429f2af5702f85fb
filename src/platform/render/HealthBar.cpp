/*
 * Turns the fill fraction into one or two billboards per submit, both anchored at the object's
 * world position plus the offset and split at the fill point.
 */
#include "platform/render/HealthBar.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "platform/core/SceneObject.h"
#include "platform/render/RenderQueue.h"

namespace outpost {

void HealthBar::Submit(RenderQueue& queue) const {
    const Vec3 anchor = transform().Position() + offset;
    const Vec2 half = size * 0.5f;
    // Only this local copy is clamped; the field and the state dump keep the raw value.
    const float f = std::clamp(fill, 0.0f, 1.0f);
    // With a width of 1.2 and f at 0.25 the split lies at -0.6 + 0.3 = -0.3, a quarter of the way
    // from the left end.
    const float split = -half.x + size.x * f;
    // The two parts meet at the split instead of overlapping, so a half-transparent back
    // never tints the filled part.
    if (f < 1)
        queue.AddBillboard({anchor, {split, -half.y}, {half.x, half.y}, {backColor.r, backColor.g, backColor.b, backColor.a}});
    if (f > 0)
        queue.AddBillboard({anchor, {-half.x, -half.y}, {split, half.y}, {fillColor.r, fillColor.g, fillColor.b, fillColor.a}});
}

void HealthBar::Reflect(Reflection<HealthBar>& r) {
    r.Field("fill", &HealthBar::fill);
    r.Field("size", &HealthBar::size);
    r.Field("offset", &HealthBar::offset);
    r.Field("fillColor", &HealthBar::fillColor);
    r.Field("backColor", &HealthBar::backColor);
}

void HealthBar::DumpState(nlohmann::json& out) const { out["healthBar"] = {{"fill", fill}}; }

}  // namespace outpost
