#pragma once

#include <vector>

#include "level/SharedTypes.h"
#include "platform/core/Component.h"
#include "platform/core/LayerMask.h"
#include "platform/core/MathTypes.h"
#include "platform/scene/AssetRefs.h"
#include "platform/scene/Reflection.h"

namespace outpost {

class Animator;
class AudioSource;
class BarracksController;
class Collider;
class HealthBar;
class NavAgent;
class WaveController;
class WeaponController;

// How a unit fights: with projectiles from its muzzle, or with a melee weapon.
enum class TypeAttack { Distnat = 0, Melee = 1 };

// A unit of either side: foot soldiers and vehicles alike. It walks to its rally spot, waits
// there facing the enemy headquarters, fights whatever comes into its detection radius, marches
// on the enemy headquarters when a wave starts, runs home when its own headquarters is hit,
// and reports its death to its barracks and to the level controller's registries.
//
// Its life is a handful of timed sequences that hand over to each other: the scan (two sphere
// queries, decided on 0.5 s later), the distance check (close in or stop), the turn (face the
// target, then attack), the attack cooldown, the defence run and the death.
class BotController : public Component {
public:
    // --- set by the template ---
    TypeBot _typeBot = TypeBot::Enemy;
    TypeAttack _typeAttack = TypeAttack::Distnat;
    int health = 0;  // current health; the template's value is the maximum
    float radiusDetect = 0;
    LayerMask layerMaskPoint;   // the layer of rally-spot trigger volumes
    LayerMask layerMaskEnemy;   // what the unit attacks
    LayerMask layerMaskPlayer;  // what it prefers while defending its headquarters
    Ref<NavAgent> _navMeshAgent;
    Vec3 spread{0};  // degrees; only y is used, the half-width of the shots' yaw scatter
    float minimumAngleToAttack = 0;
    float speedRotation = 0;
    float cooldownShot = 0;
    float distanceToShot = 0;
    Ref<SceneObject> placeSpawnProjectile;  // the muzzle; may be empty
    Template projectilePrefab;
    Ref<WeaponController> _weaponController;
    bool isUseAnimator = false;
    Ref<Animator> _animator;  // integer parameter "State" takes StateAnim values
    Ref<SceneObject> damageTextPlace;
    // The bar over the unit. Hundreds of units are on screen at once, so it is a world-space
    // bar of the renderer rather than a UI slider; `maxHealth` is its maximum.
    Ref<HealthBar> healthBar;
    bool isUnits = false;  // foot soldiers die with an animation, vehicles with an explosion
    Template particleExplosion;
    Ref<SceneObject> model;
    Ref<Collider> colliderObject;
    Ref<AudioSource> audioSource;
    Ref<AudioSource> audioSourceStepTurret;

    // --- set by the spawner ---
    Ref<BarracksController> _barracksController;
    // The backup controller of a backup unit; reinforcements are told of its death.
    Ref<Component> backupUnit;
    Ref<WaveController> _waveController;
    TypeBarracks typeBarracks = TypeBarracks::MeleeSoldier;
    Ref<SceneObject> pointBase;
    Ref<SceneObject> mainBuildEnemy;
    Ref<SceneObject> mainBuildPlayer;
    Ref<SceneObject> mainBuildAttack;  // the march point at the opposing headquarters
    bool isBackupUnit = false;
    bool isReviveUnit = false;
    bool isADUnit = false;

    // --- run-time state ---
    int maxHealth = 0;
    std::vector<Ref<Collider>> hitColliders;        // the last scan on layerMaskEnemy
    std::vector<Ref<Collider>> hitCollidersPlayer;  // the last scan on layerMaskPlayer
    Quat target{1, 0, 0, 0};   // aim of the body
    Quat targetX{1, 0, 0, 0};  // aim of the muzzle
    Ref<SceneObject> enemy;    // the current target
    Ref<SceneObject> targetMainBuild;
    bool isAddActiveUnit = false;
    // Set while the unit turns back to its spot when a scan finds nothing; a wave start clears it.
    bool isDefendBase = false;
    bool isStayOnPoint = false;
    bool isCanAttack = true;
    bool isDie = false;
    bool isStartDefend = false;
    float angleToTarget = 0;

    // --- accessors ---
    SceneObject* DamageTextPlace() const { return damageTextPlace.Get(); }
    bool IsCanAttack() const { return isCanAttack; }
    bool IsDefendBase() const { return isDefendBase; }
    void IsDefendBase(bool value) { isDefendBase = value; }
    bool IsDie() const { return isDie; }

    // --- spawner calls ---
    void SetParametrs(BarracksController* barracks, SceneObject* playerHeadquarters, SceneObject* enemyHeadquarters,
                      SceneObject* marchPoint, WaveController* waveController);
    void SetIndividualParametrs(TypeBarracks kind, bool isBackup, bool isAD, bool isRevive, Component* backup);
    // Sets the rally spot and walks there.
    void SetPointBase(SceneObject* point);
    void MoveToPointBase();

    // --- orders (virtual: the level controller's tests give them to stand-ins) ---
    // March on the other side's headquarters, fighting on the way.
    virtual void MoveToBase();
    // Dies at once, without reporting its death to the level controller's registries.
    virtual void DieInstantly();
    // Goes back to the unit's own rally spot at once.
    virtual void TeleportOnPointBase();
    // Runs home to defend the own headquarters; a unit already defending ignores it.
    virtual void DefendMainBuild();
    virtual void GetDamage(int damage);

    // Sounds: the shot, and the vehicles' movement sound started and stopped by animation events.
    void PlaySound();
    void SoundPlayStepTurret();
    void StopSoundStep();

    // What the unit is doing, as the dump shows it: "walking to spot", "standing", "marching",
    // "engaging", "defending" or "dead".
    const char* StateName() const;
    bool IsScanning() const { return IsRunning(scanHandle_); }
    bool IsCheckingDistance() const { return IsRunning(distanceHandle_); }
    bool IsTurning() const { return IsRunning(turnHandle_); }

    void OnStart() override;
    void OnTriggerStay(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

    static void Reflect(Reflection<BotController>& r);
    void DumpState(nlohmann::json& out) const override;

protected:
    void SetAnimation(StateAnim state);

private:
    // The sequences of a unit; each hands over to the next as the behaviour says.
    Sequence Scan(bool stayMode);
    Sequence DistanceCheck();
    Sequence Turn(float minimumAngle, bool attack);
    Sequence Cooldown();
    Sequence DefendRun();
    Sequence RemoveAfterDeath();

    void StartScan(bool stayMode);
    void StartDistanceCheck();
    void StartTurn(bool attack);
    // The two sphere queries of a scan, kept for its decision.
    void Query();
    void ChooseTarget();
    Vec3 ReachPoint(const SceneObject& aim) const;
    // Heads for the march point; MoveToBase is this and a free scan.
    void March();
    void Attack();
    void RegisterActive();
    void Die(bool instantly);
    void CancelAll();
    bool IsWaveRunning() const;
    // Lets the agent go (or holds it) and, when given, sets its goal.
    void MoveAgent(bool stopped);
    void SetDestination(const SceneObject* goal);

    enum class Mode : uint8_t { WalkingToSpot, Standing, Marching, Engaging };
    Mode mode_ = Mode::WalkingToSpot;

    SequenceHandle scanHandle_;
    SequenceHandle distanceHandle_;
    SequenceHandle turnHandle_;
    // The unit the target belongs to, if it is one, looked up once per target while turning.
    Ref<SceneObject> enemyUnitOf_;
    Ref<BotController> enemyUnit_;
    Ref<Collider> enemyBody_;  // the collider the scan chose the target by
    // The queries write here and the kept results are copied out, so a scan allocates nothing
    // once the buffers have grown.
    std::vector<Collider*> queryBuffer_;
};

// The melee soldier: a unit with nothing of its own; its template gives it a melee weapon.
class MeleeSoldierController : public BotController {
public:
    static void Reflect(Reflection<MeleeSoldierController>& r) { r.Base<BotController>(); }
};

}  // namespace outpost

OUTPOST_ENUM(outpost::TypeAttack, Distnat, Melee)
