/*
 * Keeps the stored vibration setting and the button's two looks in step. Enabling and disabling
 * each write the setting and swap the looks together, and both start-up and clicks go through
 * them.
 */
#include "presentation/VibrationController.h"

#include "platform/core/Scene.h"
#include "presentation/SoundManager.h"

#include "level/SaveKeys.h"
#include "platform/core/Scene.h"
#include "platform/app/World.h"

namespace outpost {

namespace {
void Show(const Ref<SceneObject>& object, bool shown) {
    if (SceneObject* o = object.Get()) o->SetActive(shown);
}
}  // namespace

void VibrationController::Initialization() {
    Prefs& prefs = world().prefs;
    // A missing key becomes 1 before it is read, so a first start takes the enabling branch.
    if (!prefs.HasKey(keys::VibrationEnable)) prefs.SetInt(keys::VibrationEnable, 1);
    // A value other than 0 or 1 leaves the setting and both looks as they are.
    const int stored = prefs.GetInt(keys::VibrationEnable);
    if (stored == 1)
        EnableVibration();
    else if (stored == 0)
        DisableVibration();
}

void VibrationController::EnableVibration() {
    world().prefs.SetInt(keys::VibrationEnable, 1);
    Show(vibrationOff, false);
    Show(vibrationOn, true);
}

void VibrationController::DisableVibration() {
    world().prefs.SetInt(keys::VibrationEnable, 0);
    Show(vibrationOff, true);
    Show(vibrationOn, false);
}

void VibrationController::OnClick() {
    if (SoundManager* sounds = scene().FindFirst<SoundManager>()) sounds->PlayClick();
    const int stored = world().prefs.GetInt(keys::VibrationEnable);
    if (stored == 0) {
        // Fired directly on the haptics, because the stored setting still reads 0 at this point
        // and VibrateIfEnabled would give no impulse.
        world().haptics.LightImpact(scene().time.time);
        EnableVibration();
    } else if (stored == 1) {
        DisableVibration();
    }
}

void VibrationController::Reflect(Reflection<VibrationController>& r) {
    r.Field("vibrationOn", &VibrationController::vibrationOn);
    r.Field("vibrationOff", &VibrationController::vibrationOff);
    r.Method("OnClick", &VibrationController::OnClick);
}

}  // namespace outpost
