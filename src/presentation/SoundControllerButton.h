#pragma once

#include "platform/core/Component.h"
#include "platform/scene/Reflection.h"
#include "platform/ui/PointerHandler.h"
#include "presentation/SoundManager.h"

namespace outpost {

// The sound on/off button of the settings panel. The stored setting drives the global
// listener volume and which of the two looks is shown.
class SoundControllerButton : public Component, public PointerHandler {
public:
    Ref<SceneObject> soundOn;
    Ref<SceneObject> soundOff;
    Ref<SoundManager> _soundManager;

    void OnStart() override { Initialization(); }

    void Initialization();
    void EnableSound();
    void DisableSound();
    // The click: flips the setting, then plays the click sound under the sound rule, so the
    // click is heard only when it has just turned sound on.
    void OnClick();
    void OnPointerClick(const PointerData&) override { OnClick(); }

    static void Reflect(Reflection<SoundControllerButton>& r);
};

}  // namespace outpost
