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

    bool isPlayBuildSound = false;

    AudioSource* WinSound() const { return winSound.Get(); }
    AudioSource* MiningSound() const { return miningSound.Get(); }
    AudioSource* UpgradeSound() const { return upgradeSound.Get(); }
    AudioSource* StartWaveSound() const { return startWaveSound.Get(); }
    AudioSource* DeathHeroSound() const { return deathHeroSound.Get(); }
    AudioSource* BuildSound() const { return buildSound.Get(); }
    AudioSource* ClickUISound() const { return clickUISound.Get(); }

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
};

}  // namespace outpost
