#pragma once

#include <vector>

#include "platform/animation/Animator.h"
#include "platform/core/Component.h"
#include "platform/scene/Reflection.h"
#include "platform/ui/PointerHandler.h"

namespace outpost {

// The button that slides the settings panel open and shut. The panel's parts animate on
// their animators' "isOpen" parameter: 1 opens, 2 closes. It also gives a fresh install
// sound on, so it must start before the sound button reads the setting.
class SettingsController : public Component, public PointerHandler {
public:
    std::vector<Ref<Animator>> animators;
    bool isOpenSettings = false;

    void OnStart() override;
    void OnClick();
    void OnPointerClick(const PointerData&) override { OnClick(); }

    bool IsOpenSettings() const { return isOpenSettings; }

    static void Reflect(Reflection<SettingsController>& r);
    void DumpState(nlohmann::json& out) const override;

private:
    void SetOpenParameter(int value);
};

}  // namespace outpost
