#pragma once

#include <string>
#include <vector>

#include "level/SharedTypes.h"
#include "platform/core/Component.h"
#include "platform/scene/AssetRefs.h"
#include "platform/scene/Reflection.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace outpost {

class BarracksController;
class BotController;
class BuildController;
class CompleteBuildingController;
class MovementPlayer;
class OffscreenMarker;
class PlayerController;
class SoundManager;

// The level controller: one per scene. It holds the level number and the attempt counter,
// shows the level, sets the frame rate, and orchestrates the level as a whole (set-up of
// both bases, the wave timer, win and loss, reinforcements, pause).
class WaveController : public Component {
public:
    // --- set by the scene ---
    Ref<PlayerController> _playerController;
    Ref<SceneObject> pointTeleport;
    // Enemy buildings in play: scaled to the level and rebuilt after each win. Grows as
    // buildings are unlocked.
    std::vector<Ref<CompleteBuildingController>> anotherBuildingsEnemy;
    // The extra enemy building that joins from level 4 on.
    Ref<CompleteBuildingController> secondTurret;
    // Entry i joins the enemy base at level i + 1.
    std::vector<Ref<CompleteBuildingController>> newBuilginsEnemy;
    Ref<SceneObject> waveTrigger;
    // The barracks whose spawn cooldown the wave cycle switches: 1 while a timer runs, 2 in a wave.
    std::vector<Ref<BarracksController>> barracksControllers;
    // Entry i makes the player's barracks of level i + 1 available (index 0 is the authored one).
    std::vector<Ref<SceneObject>> allBarracksPlayer;
    // The construction sites of the player's barracks of levels 2, 3, ... (index 0 for level 2).
    std::vector<Ref<BuildController>> buildControllersBarracks;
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
    Ref<OffscreenMarker> _offscreenMarker;
    Ref<SceneObject> cameraUpLayerHp;
    Ref<SoundManager> _soundManager;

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
    Ref<MovementPlayer> _movementPlayer;

    // The unit registries of the level, in insertion order. They list units, never own them.
    std::vector<Ref<BotController>> allEnemyUnits;
    std::vector<Ref<BotController>> allPlayerUnits;
    std::vector<Ref<BotController>> activeUnits;
    std::vector<Ref<BotController>> activePlayerUnits;
    // The player units sent out in the current wave. Appended to without a presence test: a
    // unit that survives a wave is listed once more by the next.
    std::vector<Ref<BotController>> attackPlayerUnits;

    void OnStart() override { Initialization(); }

    void Initialization();
    void ChangeFrameRate();
    void InitializationText();

    // Level set-up of both bases, run by the start-up; the enemy base, the player barracks
    // slots and the enemy buildings they act on come with the buildings of the base.
    void ChangeCapacityEnemy();
    void InitializationBase();
    void ChangeHPEnemyBuilginds();

    // --- the wave cycle ---
    // Starts the wave timer unless one runs. The break is a wait before the countdown.
    void StartTimerWave(bool isNeedBreak, float timerBreak);
    void StartWave();
    // Ends the wave on a win: enemy units die at once, player units go back to their base.
    void EndWave();
    // Every unit of the side whose headquarters took damage turns to defend it.
    void DefendMainBuild(TypeBuildings type);
    void ChangeStateTeleport(bool isNeed) { isNeedTeleport = isNeed; }
    void TeleportHero();

    // --- unit registries ---
    void AddAllUnits(BotController* unit, TypeBot type);
    void RemoveUnit(BotController* unit, TypeBot type);
    void AddActiveUnit(BotController* unit);
    void AddActivePlayerUnit(BotController* unit);
    void RemoveActiveUnit(BotController* unit);
    // A player unit has died: it leaves the active and attacking lists, and when the wave has
    // no attacker left the next timer starts.
    void RemoveActivePlayerUnit(BotController* unit);
    void AddAttackPlayerUnits();

    // New player barracks slot after a win (the level already raised).
    void EnableNewBarrackPlayer();

    // --- end of the level ---
    // The hero has died. The lose window (revive or restart) comes with the end of the level.
    void Lose();
    // The enemy headquarters has fallen (and the hero is alive by the store). What comes with
    // the end of the level: "level_finish" with "Win", the level raised and saved, both bases
    // set up again for it, the next timer, the victory notice and the win window.
    virtual void Win() {}
    // The player's headquarters has fallen. What comes with the end of the level: 10000 damage
    // to the hero, whose death then calls Lose.
    virtual void KillPlayer() {}
    // Buttons of the lose window and the win window.
    void Revive();
    void Restart();
    void ClaimRewardWinWindow();
    void CloseWinWindow();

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

    Sequence TimerSequence(float time, bool isNeedBreak, float breakTime);
    Sequence NotificationSequence();
    Sequence TeleportSequence();
    // The barracks' spawn interval is their cooldown times this multiplier.
    void ChangeMultiplierCooldown(float value);
    // The reinforcements window refreshes its prices before the timer offers it; that window
    // comes with the reinforcements.
    void UpdateBackupText();
    // The rate-us prompt, asked after the teleport at level 2, comes with the prompts.
    void ShowRateUs();

    SequenceHandle notificationHandle_;
    SequenceHandle teleportHandle_;
};

}  // namespace outpost
