#pragma once

#include "platform/core/Component.h"
#include "platform/core/MathTypes.h"
#include "platform/scene/Reflection.h"

namespace outpost {

// Layout of a UI element inside its parent's rectangle, in canvas units (reference pixels).
// Anchors are fractions of the parent's rectangle; the pivot is a fraction of this one.
class RectTransform : public Component {
public:
    Vec2 anchorMin{0.5f, 0.5f};
    Vec2 anchorMax{0.5f, 0.5f};
    Vec2 pivot{0.5f, 0.5f};
    Vec2 anchoredPosition{0, 0};
    Vec2 sizeDelta{100, 100};

    Vec2 AnchoredPosition() const { return anchoredPosition; }
    void AnchoredPosition(const Vec2& value) { anchoredPosition = value; }

    static void Reflect(Reflection<RectTransform>& r);
};

}  // namespace outpost
