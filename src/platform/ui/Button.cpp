/*
 * Gates a click on both the interactable flag and the component's active state, and registers
 * Click for reflection.
 */
#include "platform/ui/Button.h"

#include <nlohmann/json.hpp>

namespace outpost {

void Button::Click() {
    if (!interactable || !IsActiveAndEnabled()) return;
    onClick.Invoke();
}

void Button::Reflect(Reflection<Button>& r) {
    r.Field("onClick", &Button::onClick);
    r.Field("interactable", &Button::interactable);
    r.Method("Click", &Button::Click);
}

}  // namespace outpost
