#pragma once

#include <string>
#include <vector>

#include "platform/animation/Animator.h"
#include "platform/core/Component.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/RigidBody.h"
#include "platform/scene/AssetRefs.h"
#include "platform/scene/Reflection.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "level/SharedTypes.h"

namespace outpost {

class BuildController;
class ExchangerController;
class ExoskeletonController;
class MineController;
class MovementPlayer;
class OffscreenMarker;
class ResourceController;
class ShotController;
class SoundManager;
class AudioSource;
class SpawnResource;
class TextController;
class TouchDynamicJoystick;
class WaveController;

// The hero: health, damage resistance, money, carried resources and the army count, shown in
// the HUD and saved; damage, death and revive; gathering and fighting modes and the looks of
// the armour and damage upgrades; and the gathering half: breaking deposits, the carried
// stack, collecting the mine's stock, handing pieces to construction sites, and the guidance
// marker.
class PlayerController : public Component {
public:
    // --- set by the scene ---
    int health = 100;
    Ref<SceneObject> cameraUpLayer;
    std::vector<Ref<SceneObject>> hairSkins;
    std::vector<Ref<SceneObject>> progressionArmours;
    std::vector<Ref<SceneObject>> progressionHelmets;
    std::vector<Ref<SceneObject>> progressionhoulderPads;
    std::vector<Ref<SceneObject>> progressionDamages;
    Ref<SceneObject> inventory;
    std::vector<Template> resourcePrefab;
    std::vector<Ref<BuildController>> _buildControllers;
    Ref<Animator> _animator;
    Ref<ShotController> _shotController;
    Ref<SceneObject> weapon;
    Ref<SceneObject> trajectoryShot;
    Ref<SceneObject> pickaxe;
    Ref<SceneObject> textPlace;
    Template moneyPrefabText;
    Template resourcePrefabText;
    Template levelingEffect;
    Ref<SceneObject> trailPlayer;
    Ref<OffscreenMarker> _offscreenMarker;
    // Tutorial mark targets: the exchanger and the armoury buildings.
    Ref<SceneObject> tutorialBuildExchange;
    Ref<SceneObject> tutorialBuildLeveling;
    Ref<SceneObject> mineResources;
    // Whose tutorial step the first collection at the mine starts.
    Ref<ExchangerController> _exchangerController;
    std::vector<Ref<SceneObject>> disableObjects;
    Ref<ExoskeletonController> _exosceletonController;
    Ref<Slider> healthBarSceleton;
    Ref<SceneObject> triggerShot;
    Ref<SceneObject> triggerAttackExosceleton;
    Ref<Text> currentResourceText;
    Ref<Text> currentMoneyText;
    Ref<Text> currentCountArmyText;
    Ref<Text> healthText;
    Ref<Slider> healthBar;
    Ref<SoundManager> _soundManager;

    // --- run time ---
    std::vector<Ref<ResourceController>> resourceControllers;  // the carried stack, bottom first
    // The most pieces the stack draws (eight full layers); `currentResource` counts them all.
    static constexpr int kMaxDrawnPieces = 256;
    std::vector<Ref<ResourceController>> resources;            // standing deposits
    int healthPoints = 0;
    int currentResource = 0;
    int currentMoney = 0;
    int currentBuild = 0;
    int currentCountArmy = 0;
    int stageProgressionArmour = 0;
    int stageProgressionDamage = 0;
    float delayBrokeResource = 1;
    float damageResistance = 1;
    float currentPositionX = 0, currentPositionY = 0, currentPositionZ = 0;
    float distance = 0, currentDistance = 0;
    bool isStartTutorialFinger = false;
    bool isDie = false;
    bool isExoskeletonDie = false;
    bool isStartGiveResource = false;
    bool isUnlockMine = false;
    bool isDelayBrokeResource = false;
    bool isGetResourceMine = false;
    bool isEquipExosceleton = false;
    Ref<SceneObject> nearestResource;
    SequenceHandle getResourceMineCoroutine;
    SequenceHandle findNearestResourceCoroutine;
    Ref<WaveController> _waveController;
    Ref<SpawnResource> _spawnResource;
    Ref<TextController> moneyText;
    Ref<TextController> resourceText;
    Ref<CapsuleCollider> _capsuleCollider;
    Ref<MovementPlayer> _movementPlayer;
    Ref<RigidBody> _rigidbody;
    Ref<TouchDynamicJoystick> _touchDynamicJoystick;

    // --- properties ---
    int CurrentResource() const { return currentResource; }
    int CurrentMoney() const { return currentMoney; }
    void CurrentMoney(int value) { currentMoney = value; }
    int CurrentBuild() const { return currentBuild; }
    void CurrentBuild(int value) { currentBuild = value; }
    int CurrentCountArmy() const { return currentCountArmy; }
    void CurrentCountArmy(int value) { currentCountArmy = value; }
    float DamageResistance() const { return damageResistance; }
    void DamageResistance(float value) { damageResistance = value; }
    bool IsStartTutorialFinger() const { return isStartTutorialFinger; }
    void IsStartTutorialFinger(bool value) { isStartTutorialFinger = value; }
    bool IsUnlockMine() const { return isUnlockMine; }
    void IsUnlockMine(bool value) { isUnlockMine = value; }
    bool IsEquipExosceleton() const { return isEquipExosceleton; }
    std::vector<Ref<BuildController>>& BuildControllers() { return _buildControllers; }
    std::vector<Ref<ResourceController>>& Resources() { return resources; }

    // --- hero state ---
        void GetDamage(int damage);
    static constexpr double kHurtSoundGap = 0.25;
    double lastHurtSoundAt = -1;
    void Revive();
    void GetCoins(int countGetMoney);
    void UpdateText();
    void UpdateSaves();
    void RecoveryHealth();
    void IncreaseHealth(int healthUp);
    void ChangeProgressionArmor();
    void ChangeProgressionDamage();
    void ChangeHairSkin();
    void EnablePickaxe();
    void EnableWeapons();
    void MergeExosceleton(int exosceletonHP);
    void RemoveExoskeleton();

    // --- gathering and delivery ---
    void GetResource(int countGetResource);
    void ChangeResource(int countGetMoney);
    void ChangeMark();
    void DeleteMark();
    void ResetAnimator();
    // The stack cursor: local position of the last placed piece.
    Vec3 StackCursor() const { return {currentPositionX, currentPositionY, currentPositionZ}; }
    // The standing deposit nearest to the hero, or null.
    SceneObject* FindNearestResource();

    void OnCreate() override;
    void OnStart() override;
    void OnFrame() override;
    void OnCollisionStay(const Collision& collision) override;
    void OnCollisionExit(const Collision& collision) override;
    void OnTriggerStay(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

    static void Reflect(Reflection<PlayerController>& r);
    void DumpState(nlohmann::json& out) const override;

private:
    void PlayFeedback(AudioSource* (SoundManager::*which)() const);
    void InitializationSaves();
    void ChangeText(Text* text, int count);
    void SetupHealth();
    void ShowHealth();
    void ApplyLooks();
    void SpawnLevelingEffect();
    void ChangeState(bool active, bool dead, int healthValue, StateAnim animation);
    void Death();
    void SetMode(bool exoskeleton);
    Ref<TextController> SpawnText(const Template& tmpl, int amount);
    void PlayVibration();
    void PlaySound(bool mining);

    void SetStackCursor(const Vec3& c) {
        currentPositionX = c.x;
        currentPositionY = c.y;
        currentPositionZ = c.z;
    }
    void AddInventoryResource();
    void RemoveInventoryResource();
    void BrokeResource(ResourceController& deposit);
    void GiveResource(BuildController& site);
    void MarkTarget(SceneObject* target, TypeIcon icon);
    void StartFinder();
    void FirstMark();
    Sequence GiveResourceSequence(Ref<BuildController> site);
    // Standing at the player's mine: its whole stock, then again every 3 s.
    Sequence GetResourceMineSequence(Ref<MineController> mine);
    // The tutorial's hand-off from the mine to the exchanger.
    void StartExchangerTutorial();
    Sequence FindNearestResourceSequence();
};

}  // namespace outpost
