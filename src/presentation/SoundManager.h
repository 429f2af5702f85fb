#pragma once

#include "platform/audio/AudioSource.h"
#include "platform/core/Component.h"
#include "platform/scene/Reflection.h"

namespace outpost {

// The holder of the game's shared sound effects. Every shared sound goes through PlaySound,
// which honours the sound setting at the moment of playing; the construction sound is
// throttled so a burst of handed-over pieces is heard once.
class SoundManager : public Component {
public:
    Ref<AudioSource> winSound;
    Ref<AudioSource> miningSound;
    Ref<AudioSource> upgradeSound;
    Ref<AudioSource> startWaveSound;
    Ref<AudioSource> deathHeroSound;
    Ref<AudioSource> buildSound;
        Ref<AudioSource> clickUISound;
    // The feedback of the moments a player does not look at: money coming in, pieces landing
    // on the stack, the hero taking a hit. Every button press also clicks (clickUISound).
    Ref<AudioSource> coinSound;
    Ref<AudioSource> pickupSound;
    Ref<AudioSource> hurtSound;

    bool isPlayBuildSound = false;

    AudioSource* WinSound() const { return winSound.Get(); }
    AudioSource* MiningSound() const { return miningSound.Get(); }
    AudioSource* UpgradeSound() const { return upgradeSound.Get(); }
    AudioSource* StartWaveSound() const { return startWaveSound.Get(); }
    AudioSource* DeathHeroSound() const { return deathHeroSound.Get(); }
    AudioSource* BuildSound() const { return buildSound.Get(); }
        AudioSource* ClickUISound() const { return clickUISound.Get(); }
    AudioSource* CoinSound() const { return coinSound.Get(); }
    AudioSource* PickupSound() const { return pickupSound.Get(); }
    AudioSource* HurtSound() const { return hurtSound.Get(); }

    void OnStart() override;
    // The click of a pressed control that has no button of its own to click (the settings
    // panel's switches), through the sound rule.
    void PlayClick() { PlaySound(clickUISound.Get()); }

    // Plays the source once, only while "SoundEnable" reads exactly 1. An empty source is
    // skipped.
    void PlaySound(AudioSource* source);
    void PlaySound(Ref<AudioSource> source) { PlaySound(source.Get()); }
    // One construction sound 0.2 s after the first call of a burst; calls while one is
    // pending are dropped.
    void PlaySoundBuild();

    static void Reflect(Reflection<SoundManager>& r);
    void DumpState(nlohmann::json& out) const override;

private:
    Sequence DelayedBuildSound();
    ScopedConnection buttonClicks_;
};

}  // namespace outpost
