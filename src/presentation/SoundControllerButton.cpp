/*
 * Keeps the stored sound setting, the listener volume and the two button looks in step, by sending
 * start-up and clicks alike through EnableSound or DisableSound.
 */
#include "presentation/SoundControllerButton.h"

#include "level/SaveKeys.h"
#include "platform/app/World.h"

namespace outpost {

namespace {
void Show(const Ref<SceneObject>& object, bool shown) {
    if (SceneObject* o = object.Get()) o->SetActive(shown);
}
}  // namespace

void SoundControllerButton::Initialization() {
    // A missing key reads 0 and would be stored as off, after which SettingsController finds the
    // key present and no longer writes its default of 1. A value other than 0 or 1 changes
    // nothing.
    const int stored = world().prefs.GetInt(keys::SoundEnable);
    if (stored == 1)
        EnableSound();
    else if (stored == 0)
        DisableSound();
}

void SoundControllerButton::EnableSound() {
    world().prefs.SetInt(keys::SoundEnable, 1);
    world().audio.SetListenerVolume(1);
    Show(soundOn, true);
    Show(soundOff, false);
}

void SoundControllerButton::DisableSound() {
    world().prefs.SetInt(keys::SoundEnable, 0);
    world().audio.SetListenerVolume(0);
    Show(soundOff, true);
    Show(soundOn, false);
}

void SoundControllerButton::OnClick() {
    const int stored = world().prefs.GetInt(keys::SoundEnable);
    if (stored == 0)
        EnableSound();
    else if (stored == 1)
        DisableSound();
    // This must follow the flip, because PlaySound reads the setting again: before it, the click
    // would sound when turning sound off.
    if (SoundManager* manager = _soundManager.Get()) manager->PlaySound(manager->ClickUISound());
}

void SoundControllerButton::Reflect(Reflection<SoundControllerButton>& r) {
    r.Field("soundOn", &SoundControllerButton::soundOn);
    r.Field("soundOff", &SoundControllerButton::soundOff);
    r.Field("_soundManager", &SoundControllerButton::_soundManager);
    r.Method("OnClick", &SoundControllerButton::OnClick);
}

}  // namespace outpost
