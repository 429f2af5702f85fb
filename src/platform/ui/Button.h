#pragma once

#include "platform/core/Component.h"
#include "platform/scene/Event.h"
#include "platform/scene/Reflection.h"

namespace outpost {

// Calls its listeners when clicked (pointer down and up on it), while interactable.
class Button : public Component {
public:
    Event onClick;
    bool interactable = true;

    // A click as the UI delivers it; ignored while not interactable or not active.
    void Click();

    static void Reflect(Reflection<Button>& r);
};

}  // namespace outpost
