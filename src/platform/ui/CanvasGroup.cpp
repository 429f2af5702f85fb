/*
 * Registers the fade and pointer settings for reflection and dumps alpha exactly as it is held,
 * without clamping it.
 */
#include "platform/ui/CanvasGroup.h"

#include <nlohmann/json.hpp>

namespace outpost {

void CanvasGroup::Reflect(Reflection<CanvasGroup>& r) {
    r.Field("alpha", &CanvasGroup::alpha);
    r.Field("interactable", &CanvasGroup::interactable);
    r.Field("blocksRaycasts", &CanvasGroup::blocksRaycasts);
}

void CanvasGroup::DumpState(nlohmann::json& out) const { out["alpha"] = alpha; }

}  // namespace outpost
