#include "presentation/SoundManager.h"

#include <nlohmann/json.hpp>

#include "platform/app/World.h"
#include "platform/ui/UiSystem.h"
#include "presentation/FeedbackRules.h"
#include "presentation/SoundControllerButton.h"

namespace outpost {

void SoundManager::OnStart() {
    // Every button press clicks. The sound button plays its own click, heard only when that
    // click has just turned sound on, so it is left to it.
    if (UiSystem* ui = UiSystem::Of(scene()))
        buttonClicks_ = ui->onButtonClicked.Connect(Ref<SoundManager>(this), [this](SceneObject& pressed) {
            if (!pressed.GetComponent<SoundControllerButton>()) PlayClick();
        });
}

void SoundManager::PlaySound(AudioSource* source) {
    PlayIfSoundEnabled(world().prefs, source);
}

void SoundManager::PlaySoundBuild() {
    if (!IsSoundEnabled(world().prefs) || isPlayBuildSound) return;
    StartSequence(DelayedBuildSound());
}

Sequence SoundManager::DelayedBuildSound() {
    // The flag covers the whole wait: calls at 0, 0.1 and 0.15 s give one sound at about 0.2 s,
    // and the next burst can begin after that.
    isPlayBuildSound = true;
    co_await WaitForSeconds(0.2f);
    // The setting was checked when the burst began; the sound is not checked again.
    if (AudioSource* source = buildSound.Get()) source->Play();
    // Cleared even when there is no source to play, otherwise later bursts would be dropped.
    isPlayBuildSound = false;
}

void SoundManager::Reflect(Reflection<SoundManager>& r) {
    r.Field("winSound", &SoundManager::winSound);
    r.Field("miningSound", &SoundManager::miningSound);
    r.Field("upgradeSound", &SoundManager::upgradeSound);
    r.Field("startWaveSound", &SoundManager::startWaveSound);
    r.Field("deathHeroSound", &SoundManager::deathHeroSound);
    r.Field("buildSound", &SoundManager::buildSound);
        r.Field("clickUISound", &SoundManager::clickUISound);
    r.Field("coinSound", &SoundManager::coinSound);
    r.Field("pickupSound", &SoundManager::pickupSound);
    r.Field("hurtSound", &SoundManager::hurtSound);
    void (SoundManager::*play)(Ref<AudioSource>) = &SoundManager::PlaySound;
    r.Method("PlaySound", play);
    r.Method("PlaySoundBuild", &SoundManager::PlaySoundBuild);
}

void SoundManager::DumpState(nlohmann::json& out) const {
    out["soundManager"] = {{"isPlayBuildSound", isPlayBuildSound}};
}

}  // namespace outpost
