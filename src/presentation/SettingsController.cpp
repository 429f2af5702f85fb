/*
 * Toggles the panel from a single flag, which each click flips before passing the matching number
 * to every animator. The animators are never asked for their state, so the flag alone decides the
 * direction of the next click.
 */
#include "presentation/SettingsController.h"

#include <nlohmann/json.hpp>

#include "level/SaveKeys.h"
#include "platform/app/World.h"
#include "platform/core/Scene.h"
#include "presentation/SoundManager.h"

namespace outpost {

void SettingsController::OnStart() {
    isOpenSettings = false;
    Prefs& prefs = world().prefs;
    // Written only when the key is missing, so a player's stored 0 is kept.
    if (!prefs.HasKey(keys::SoundEnable)) prefs.SetInt(keys::SoundEnable, 1);
}

void SettingsController::OnClick() {
    if (SoundManager* sounds = scene().FindFirst<SoundManager>()) sounds->PlayClick();
    if (isOpenSettings) {
        isOpenSettings = false;
        SetOpenParameter(2);
    } else {
        isOpenSettings = true;
        SetOpenParameter(1);
    }
}

void SettingsController::SetOpenParameter(int value) {
    // Empty references are skipped and the remaining parts still move.
    for (const Ref<Animator>& animator : animators)
        if (Animator* a = animator.Get()) a->SetInteger("isOpen", value);
}

void SettingsController::Reflect(Reflection<SettingsController>& r) {
    r.Field("animators", &SettingsController::animators);
    r.Method("OnClick", &SettingsController::OnClick);
}

void SettingsController::DumpState(nlohmann::json& out) const {
    out["settings"] = {{"isOpenSettings", isOpenSettings}};
}

}  // namespace outpost
