#pragma once

#include "platform/core/Component.h"
#include "platform/core/MathTypes.h"
#include "platform/scene/AssetRefs.h"
#include "platform/core/Enum.h"
#include "platform/scene/Reflection.h"

namespace outpost {

enum class FillMethod { Horizontal, Vertical, Radial };
}  // namespace outpost
OUTPOST_ENUM(outpost::FillMethod, Horizontal, Vertical, Radial)

namespace outpost {

// A UI picture: a sprite tinted by `color`. With `filled` only `fillAmount` (0 to 1) of it
// shows, from the left (or bottom, or clockwise from the top).
class Image : public Component {
public:
    Sprite sprite;
    Color color{1, 1, 1, 1};
    bool filled = false;
    FillMethod fillMethod = FillMethod::Horizontal;
    float fillAmount = 1;
    bool raycastTarget = true;

    float FillAmount() const { return fillAmount; }
    void FillAmount(float value) { fillAmount = value < 0 ? 0 : (value > 1 ? 1 : value); }

    static void Reflect(Reflection<Image>& r);
    void DumpState(nlohmann::json& out) const override;
};

}  // namespace outpost
