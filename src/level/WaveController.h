#pragma once

#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/scene/AssetRefs.h"
#include "platform/scene/Reflection.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace outpost {

// The level controller: one per scene. It holds the level number and the attempt counter,
// shows the level, sets the frame rate, and orchestrates the level as a whole (set-up of
// both bases, the wave timer, win and loss, reinforcements, pause).
class WaveController : public Component {
public:
    // --- set by the scene ---
    Ref<SceneObject> pointTeleport;
    Ref<SceneObject> waveTrigger;
    std::vector<Ref<SceneObject>> allBarracksPlayer;
    std::vector<Ref<SceneObject>> buildControllersBomb;
    Ref<SceneObject> fence;
    Ref<SceneObject> callForBackupWindow;
    Ref<SceneObject> notification1Wave;
    Ref<SceneObject> notification2Wave;
    Ref<SceneObject> notificationWinWindow;
    Ref<SceneObject> winWindow;
    Ref<SceneObject> backRewardObejct;
    Ref<SceneObject> backNoRewardObejct;
    Ref<SceneObject> loseWindow;
    Ref<Image> icon;
    std::vector<Ref<Text>> multiplierWinWindow;
    Ref<Text> countWaveText;
    Ref<Text> timerText;
    Ref<Text> unlockedText;
    std::vector<std::string> unlockedDescriptions;
    std::vector<Sprite> unlockedIcon;
    Ref<SceneObject> cameraUpLayerHp;

    // --- run-time state ---
    bool isStartWave = false;
    bool isStartLevel = false;
    bool isPaused = false;
    bool isNeedTeleport = false;
    bool isStartTimer = false;
    bool isActivateBackupWindow = false;
    bool isClaimRewardRevie = false;
    bool isClaimRewardWin = false;
    bool isClaimInterReward = false;
    int numberWave = 1;
    int multiplier = 0;
    float timeWhenPaused = 0;
    float timer = 0;
    float timerBreak = 0;
    int allAttempts = 0;
    SequenceHandle timerHandle;

    void OnStart() override { Initialization(); }

    void Initialization();
    void ChangeFrameRate();
    void InitializationText();

    // Level set-up of both bases, run by the start-up; the enemy base, the player barracks
    // slots and the enemy buildings they act on come with the buildings of the base.
    void ChangeCapacityEnemy();
    void InitializationBase();
    void ChangeHPEnemyBuilginds();

    // The hero has died. The lose window (revive or restart) comes with the end of the level.
    void Lose() {}

    int NumberWave() const { return numberWave; }
    int AllAttempts() const { return allAttempts; }
    bool IsStartWave() const { return isStartWave; }
    bool IsPaused() const { return isPaused; }

    static void Reflect(Reflection<WaveController>& r);
    void DumpState(nlohmann::json& out) const override;

private:
    void InitializationSaves();
    // The banner request of the start-up; the ad gateway answers it once it is part of the game.
    void RequestGameBanner();
};

}  // namespace outpost
