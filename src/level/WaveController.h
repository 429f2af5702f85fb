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

class BackupUnitsController;
class BarracksController;
class BombController;
class BotController;
class BuildController;
class CompleteBuildingController;
class ExoskeletonController;
class MovementPlayer;
class OffscreenMarker;
class PauseController;
class PlayerController;
class ReviveUnitsController;
class SoundManager;
class TouchDynamicJoystick;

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
    // Bombs shown with the bomb sites from level 7. A bomb built at a site of its own comes
    // with that site's state: it is shown here only while the site says it is built.
    std::vector<Ref<BombController>> bombControllers;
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
    // The reinforcements: the call-for-backup window's offer and the units a revive brings.
    Ref<BackupUnitsController> _backupUnitsController;
    Ref<ReviveUnitsController> _reviveUnitsController;
    Ref<PauseController> _pauseController;
    Ref<TouchDynamicJoystick> _touchDynamicJoystick;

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
    // Found by type the first time the exoskeleton is asked for.
    Ref<ExoskeletonController> _exoskeletonController;

    // The unit registries of the level, in insertion order. They list units, never own them.
    std::vector<Ref<BotController>> allEnemyUnits;
    std::vector<Ref<BotController>> allPlayerUnits;
    std::vector<Ref<BotController>> activeUnits;
    std::vector<Ref<BotController>> activePlayerUnits;
    // The player units sent out in the current wave. Appended to without a presence test: a
    // unit that survives a wave is listed once more by the next.
    std::vector<Ref<BotController>> attackPlayerUnits;

    void OnStart() override { Initialization(); }
    // Each frame: the registries lose the units that are dead or gone, then the poll of the
    // three advertisement claims.
    void OnFrame() override {
        PruneRegistries();
        CheckADAction();
    }

    void Initialization();
    void ChangeFrameRate();
    void InitializationText();

    // --- level set-up of both bases: at start-up, and again after each win ---
    // Every enemy barracks among the unlockable buildings, shown or not, takes the capacity of
    // the level from its table.
    void ChangeCapacityEnemy();
    // Start-up: the unlocked enemy buildings join and are shown, and once a wave timer has ever
    // run the player's barracks slots of the level come back with their sites.
    void InitializationBase();
    // Every enemy building in play gets 10 x level + 90 health.
    void ChangeHPEnemyBuilginds();

    // --- the wave cycle ---
    // Starts the wave timer unless one runs. The break is a wait before the countdown.
    void StartTimerWave(bool isNeedBreak, float timerBreak);
    void StartWave();
    // Ends the wave on a win: enemy units die at once, player units go back to their base.
    void EndWave();
    // Every unit of the side whose headquarters took damage turns to defend it.
    void DefendMainBuild(TypeBuildings type);
    // The headquarters of the units' side `side` was hit in the last few seconds: its
    // defenders' work is not over.
    bool IsHeadquartersUnderAttack(TypeBot side) const;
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
    // A player unit has taken up its rally spot: it is no longer out in the wave, and a wave
    // with no attacker left ends as it does when the last one dies.
    void UnitOnSpot(BotController* unit);
    // Takes every dead or vanished unit out of the five registries: the one place where they
    // are made to list live units only. A wave whose last attacker went this way ends too.
    void PruneRegistries();

    // New player barracks slot after a win (the level already raised): shown, its site joins
    // the hero's guidance.
    void EnableNewBarrackPlayer();

    // --- end of the level ---
    // The hero has died: the player's units die, the timer stops, and 2 seconds later the game
    // freezes under the lose window.
    void Lose();
    // The enemy headquarters has fallen (and the hero is alive by the store): "level_finish"
    // with "Win", the level raised and saved, the next timer, both bases set up again for it,
    // the victory notice and then the win window.
    virtual void Win();
    // The player's headquarters has fallen: 10000 damage to the hero, whose death calls Lose.
    virtual void KillPlayer();
    // Lose window: revive for a rewarded advertisement, or restart the level (scene reload).
    void Revive();
    void Restart();
    // Win window: the multiplied reward for a rewarded advertisement, or the plain one.
    void ClaimRewardWinWindow();
    void CloseWinWindow();
    // Each frame: grants what the gateway confirmed for the revive and the two win claims.
    void CheckADAction();

    // --- pause and the app's focus ---
    // From the pause window: the wave timer stops where it stood and time freezes.
    void PauseGame();
    // From the pause window: a timer the pause stopped runs on from where it stood.
    void ContinueGame();
    // A lost focus also releases the joystick: the finger's lift goes to another window.
    void OnFocus(bool hasFocus) override;
    // Going to the background opens the pause window (unless an advertisement is on screen)
    // and releases the joystick, so that the hero stops.
    void OnBackground(bool paused) override;
    void ReleaseJoystick();

    // A window that the backup offer waits for: the exoskeleton's offer, the win's, the lose's,
    // the skins shop, the first start's.
    bool OtherWindowUp();

    int NumberWave() const { return numberWave; }
    int Multiplier() const { return multiplier; }
    int AllAttempts() const { return allAttempts; }
    bool IsStartWave() const { return isStartWave; }
    bool IsPaused() const { return isPaused; }

    static void Reflect(Reflection<WaveController>& r);
    void DumpState(nlohmann::json& out) const override;

protected:
    // The revive units of the reinforcements, spawned by a revive; they register as active
    // player units at once.
    virtual void SpawnReviveUnits();

private:
    void InitializationSaves();
    // The banner request of the start-up; the ad gateway answers it once it is part of the game.
    void RequestGameBanner();

    Sequence TimerSequence(float time, bool isNeedBreak, float breakTime);
    Sequence NotificationSequence();
    Sequence TeleportSequence();
    // Takes every entry of `unit` out of the wave's attackers.
    void RemoveAttacker(BotController* unit);
    // A revive brings back the player's headquarters if it fell: it stands again at full health.
    void RestorePlayerHeadquarters();
    // The barracks' spawn interval is their cooldown times this multiplier.
    void ChangeMultiplierCooldown(float value);
    // The reinforcements window draws its offer before the timer shows it.
    void UpdateBackupText();
    // The call-for-backup window goes unanswered: hidden, its claims dropped, the overlay
    // layers it hid shown again.
    void CloseBackupWindow();
    // The rate-us prompt, asked after the teleport at level 2, comes with the prompts.
    void ShowRateUs();

    // Enemy base and level set-up after a win.
    Sequence EnableNewBarrackEnemy();
    Sequence ResetBaseSequence();
    void ResetBarracksPlayer();
    void EnableBombs();
    // The bombs of `bombControllers`: a bomb laid without a site is armed again; one with a
    // site of its own stands only while that site is built (state 1), so a bomb that went off
    // does not stand armed beside the site that is to build it again.
    void ShowBombControllers();
    // The exoskeleton is offered from level 2 on.
    void ActivateExoskeleton();
    // A win sends the called-in backup units away.
    void RemoveAllBackupUnits();
    // Adds `building` to the enemy buildings in play unless it is there already.
    void AddBuildingInPlay(CompleteBuildingController* building);

    // The win and lose windows.
    Sequence WinWindowSequence();
    // The win window with the current offer; the overlay's health layer hides under it.
    void ShowWinWindow();
    void EnableUnlockedObjects();
    Sequence LoseSequence();
    void ReviveReward();
    void ClaimReward(bool isWatchedAD);

    SequenceHandle notificationHandle_;
    SequenceHandle teleportHandle_;
    SequenceHandle loseHandle_;
    // The lose stopped a running wave timer, which the revive starts again.
    bool isTimerStoppedByLose_ = false;
    // The first "level_start" of this scene has been decided (reported, or found reported by
    // an earlier run of the same attempt).
    bool isLevelStartSeen_ = false;
    // Scene time of the latest hit of each side's headquarters (by TypeBot), or none yet.
    double headquartersHitAt_[2] = {-1e9, -1e9};
};

}  // namespace outpost
