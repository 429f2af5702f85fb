#pragma once

#include "platform/core/Component.h"
#include "platform/scene/Reflection.h"

namespace outpost {

// Fades a whole UI subtree (alpha multiplies every colour below it) and can make it ignore
// the pointer.
class CanvasGroup : public Component {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;

    float Alpha() const { return alpha; }
    void Alpha(float v) { alpha = v < 0 ? 0 : (v > 1 ? 1 : v); }

    static void Reflect(Reflection<CanvasGroup>& r);
    void DumpState(nlohmann::json& out) const override;
};

}  // namespace outpost
