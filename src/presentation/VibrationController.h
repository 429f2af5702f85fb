#pragma once

#include "platform/core/Component.h"
#include "platform/scene/Reflection.h"
#include "platform/ui/PointerHandler.h"

namespace outpost {

// The vibration on/off button of the settings panel; vibration is on by default.
class VibrationController : public Component, public PointerHandler {
public:
    Ref<SceneObject> vibrationOn;
    Ref<SceneObject> vibrationOff;

    void OnStart() override { Initialization(); }

    void Initialization();
    void EnableVibration();
    void DisableVibration();
    // The click: turning vibration on gives one impulse so the player feels it is on;
    // turning it off is silent.
    void OnClick();
    void OnPointerClick(const PointerData&) override { OnClick(); }

    static void Reflect(Reflection<VibrationController>& r);
};

}  // namespace outpost
