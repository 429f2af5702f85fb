#include "units/BotController.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <nlohmann/json.hpp>

#include "buildings/BarracksController.h"
#include "level/BackupUnitsController.h"
#include "level/WaveController.h"
#include "platform/animation/Animator.h"
#include "platform/app/World.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Scene.h"
#include "platform/navigation/NavAgent.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/HealthBar.h"
#include "presentation/FeedbackRules.h"
#include "units/WeaponController.h"

namespace outpost {

namespace {

constexpr float kScanWait = 0.5f;
constexpr float kDistanceCheckWait = 0.5f;
constexpr float kRemoveAfterDeath = 5.0f;
// A unit stands on its spot once its path there is shorter than this.
constexpr float kOnSpotDistance = 1.0f;
// Units aim at the point this far above their target's origin.
constexpr float kAimHeight = 2.0f;
// Flying kinds cruise at a height drawn from this range; the hummer's model stands this high.
constexpr float kFlyingMin = 9.9f;
constexpr float kFlyingMax = 13.1f;
constexpr float kHummerHeight = 4.5f;
// A defending unit stops running home within a whole number of metres drawn from this range.
constexpr int kDefendNearMin = 20;
constexpr int kDefendNearMax = 34;

// The yaw of a rotation, in degrees.
float YawOf(const Quat& q) { return EulerFromQuat(q).y; }

// Normalised linear interpolation along the shorter way round.
Quat Nlerp(const Quat& from, Quat to, float t) {
    // A long frame can push t above 1; clamped, the turn ends on the goal and does not overshoot
    // it.
    t = std::clamp(t, 0.0f, 1.0f);
    // q and -q are the same rotation. A negative dot product means the blend would take the long
    // way round, so the sign is flipped first.
    if (glm::dot(from, to) < 0) to = -to;
    return glm::normalize(from * (1.0f - t) + to * t);
}

}  // namespace

void BotController::SetParametrs(BarracksController* barracks, SceneObject* playerHeadquarters,
                                 SceneObject* enemyHeadquarters, SceneObject* marchPoint,
                                 WaveController* waveController) {
    // The wave controller has to be set before OnStart runs, because OnStart is where the unit
    // enters the list of all units.
    _barracksController = barracks;
    mainBuildPlayer = playerHeadquarters;
    mainBuildEnemy = enemyHeadquarters;
    mainBuildAttack = marchPoint;
    _waveController = waveController;
}

// A revived unit skips its spot: it marches at once and counts as active straight away, so
// SetParametrs must have come first. Any other unit begins tied to its base by isDefendBase.
void BotController::SetIndividualParametrs(TypeBarracks kind, bool isBackup, bool isAD, bool isRevive,
                                           Component* backup) {
    typeBarracks = kind;
    backupUnit = backup;
    isBackupUnit = isBackup;
    isADUnit = isAD;
    if (isRevive) {
        // Set before the march, since this flag lets a scan that finds nothing march on even when
        // no wave is running.
        isReviveUnit = true;
        isDefendBase = false;
        isStayOnPoint = false;
        MoveToBase();
        RegisterActive();
    } else {
        isDefendBase = true;
    }
    // The offset lifts the unit above its path on the navigation mesh. Airplanes and helicopters
    // each draw their own height; kinds not named here keep the agent's setting.
    if (NavAgent* agent = _navMeshAgent.Get()) {
        if (kind == TypeBarracks::Airplane || kind == TypeBarracks::Helicopter)
            agent->BaseOffset(world().random.Range(kFlyingMin, kFlyingMax));
        else if (kind == TypeBarracks::Hummer)
            agent->BaseOffset(kHummerHeight);
    }
}

// Also an order: the unit drops what it is doing and walks to the new spot.
void BotController::SetPointBase(SceneObject* point) {
    pointBase = point;
    MoveToPointBase();
}

// --- start-up and the spot ---------------------------------------------------------------

void BotController::OnStart() {
    if (WaveController* wc = _waveController.Get()) wc->AddAllUnits(this, _typeBot);
    isReviveUnit = false;
    // Full health is whatever the unit has at this moment, so health must hold its starting value
    // before OnStart.
    maxHealth = health;
    if (HealthBar* bar = healthBar.Get()) {
        bar->SetEnabled(false);
        bar->Fill(maxHealth > 0 ? 1.0f : 0.0f);
    }
}

void BotController::MoveToPointBase() {
    if (isDie) return;
    isStayOnPoint = false;
    // Has to come before StartScan below, which it would otherwise stop.
    CancelAll();
    mode_ = Mode::WalkingToSpot;
    SetAnimation(StateAnim::Run);
    MoveAgent(false);
    SetDestination(pointBase.Get());
    // With no wave running, a unit that was not revived walks without looking for foes. Stay mode
    // keeps a scan that finds nothing from redirecting the walk.
    if (IsWaveRunning() || isReviveUnit) StartScan(true);
}

void BotController::OnTriggerStay(Collider& other) {
    if (isDie || !layerMaskPoint.Contains(other.object().layer)) return;
    NavAgent* agent = _navMeshAgent.Get();
    if (!agent || !agent->IsActiveAndEnabled() || !agent->IsOnNavMesh()) return;
    // Standing and registered, the unit has nothing left to do here: the path query is spared.
    if (isStayOnPoint && isAddActiveUnit) return;
    if (!(agent->RemainingDistance() < kOnSpotDistance)) return;
    RegisterActive();
    if (isStayOnPoint) return;
    isStayOnPoint = true;
    mode_ = Mode::Standing;
    // Back at its post, a player unit is no longer out in the wave.
    if (_typeBot == TypeBot::Player)
        if (WaveController* wc = _waveController.Get()) wc->UnitOnSpot(this);
    StartScan(true);
    SetAnimation(StateAnim::Idle);
    MoveAgent(true);
    enemy = mainBuildAttack;
    StartTurn(false);
}

void BotController::OnTriggerExit(Collider& other) {
    // Leaving the spot clears the flag, so the next arrival runs the standing steps again; the
    // active registration stays.
    if (isStayOnPoint && layerMaskPoint.Contains(other.object().layer)) isStayOnPoint = false;
}

void BotController::RegisterActive() {
    if (isAddActiveUnit) return;
    // Set before the controller is looked up, so the registration is tried once only, even when
    // there is no controller.
    isAddActiveUnit = true;
    WaveController* wc = _waveController.Get();
    if (!wc) return;
    wc->AddActiveUnit(this);
    if (_typeBot == TypeBot::Player) wc->AddActivePlayerUnit(this);
}

// --- the scan and the distance check -----------------------------------------------------

void BotController::StartScan(bool stayMode) {
    // Stopping the previous scan first keeps two of them from picking targets side by side.
    StopSequence(scanHandle_);
    scanHandle_ = StartSequence(Scan(stayMode));
}

void BotController::Query() {
    PhysicsWorld* physics = scene().physics;
    // Cleared before the physics check, so a scene without physics yields no hits rather than
    // those of the last scan.
    hitCollidersPlayer.clear();
    hitColliders.clear();
    if (!physics) return;
    const Vec3 at = transform().Position();
    // A body higher above the unit than its range (an aircraft over a soldier) stays out of its
    // reach wherever the unit goes: taken for a foe, it would be chased for ever, and the wave
    // would wait for the unit.
    const auto reachable = [&](const Collider* c) { return c->ClosestPoint(at).y - at.y <= distanceToShot; };
    physics->OverlapSphere(at, radiusDetect, layerMaskPlayer, QueryTriggers::Ignore, queryBuffer_);
    // Both overlaps fill the same buffer, so these hits are copied out before the second query.
    // They are kept as references because the scan waits before it uses them, and a collider may
    // be gone by then.
    for (Collider* c : queryBuffer_)
        if (reachable(c)) hitCollidersPlayer.emplace_back(c);
    physics->OverlapSphere(at, radiusDetect, layerMaskEnemy, QueryTriggers::Ignore, queryBuffer_);
    for (Collider* c : queryBuffer_)
        if (reachable(c)) hitColliders.emplace_back(c);
}

Sequence BotController::Scan(bool stayMode) {
    // A scan that finds nothing starts the next one of its mode; looping here is the same
    // and keeps one coroutine for the unit's whole march or stay.
    for (;;) {
        Query();
        co_await WaitForSeconds(kScanWait);
        if (!hitColliders.empty() || !hitCollidersPlayer.empty()) {
            ChooseTarget();
            mode_ = Mode::Engaging;
            StartDistanceCheck();
            co_return;
        }
        if (stayMode) continue;
        if (isStartDefend) {
            // Home, and nothing within reach. While the headquarters is still being hit, its
            // attacker is beyond sight: the unit closes in on the building and looks again.
            const WaveController* wc = _waveController.Get();
            if (wc && wc->IsHeadquartersUnderAttack(_typeBot)) {
                SetAnimation(StateAnim::Run);
                MoveAgent(false);
                SetDestination(targetMainBuild.Get());
                continue;
            }
            // The threat is over: the unit takes up its post again, where the next wave finds
            // it. A defender that stayed "defending" would stand for ever, and a wave waiting
            // for it would never end.
            isStartDefend = false;
            MoveToPointBase();  // cancels this scan too
            co_return;
        }
        if ((!IsWaveRunning() && !isReviveUnit) || isDefendBase) {
            MoveToPointBase();  // cancels this scan too
            co_return;
        }
        March();
    }
}

// Takes the last hit in the list, not the nearest. A defending unit prefers hits on the player
// mask and falls back to the enemy mask.
void BotController::ChooseTarget() {
    const std::vector<Ref<Collider>>& taken =
        isStartDefend && !hitCollidersPlayer.empty() ? hitCollidersPlayer : hitColliders;
    // When not defending, hits on the player mask alone choose nothing: enemy keeps its earlier
    // value and the distance check works with that.
    if (taken.empty()) return;
    Collider* last = taken.back().Get();
    if (!last) return;
    enemy = &last->object();
    // Stored together with enemy, so that ReachPoint measures to the collider that was found.
    enemyBody_ = last;
}

// The range is measured to the body the scan found, not to its object's origin: a headquarters'
// origin lies metres inside its walls, and a melee soldier at the wall would never be in reach.
Vec3 BotController::ReachPoint(const SceneObject& aim) const {
    const Vec3 position = transform().Position();
    const Collider* body = enemyBody_.Get();
    // enemy can change without enemyBody_, for instance to the march point on arrival, so the
    // stored collider counts only if it belongs to the aim. A disabled one, as on a dead unit,
    // gives way to the origin.
    if (body && &body->object() == &aim && body->Enabled()) return body->ClosestPoint(position);
    return aim.transform.Position();
}

void BotController::StartDistanceCheck() {
    StopSequence(distanceHandle_);
    distanceHandle_ = StartSequence(DistanceCheck());
}

Sequence BotController::DistanceCheck() {
    for (;;) {
        co_await WaitForSeconds(kDistanceCheckWait);
        SceneObject* aim = enemy.Get();
        // The target was destroyed or cleared: look for another, this time free to march or go
        // home.
        if (!aim) {
            SetAnimation(StateAnim::Idle);
            StartScan(false);
            co_return;
        }
        // With a range of 10, a body 9.5 away stops the unit and starts the turn, while one 10.5
        // away keeps it running.
        if (glm::distance(transform().Position(), ReachPoint(*aim)) <= distanceToShot) {
            MoveAgent(true);
            StartTurn(true);
            co_return;
        }
        // The march point is not chased like a foe: out of range, control returns to the scan,
        // which decides between marching on and going home.
        if (aim == mainBuildAttack.Get()) {
            SetAnimation(StateAnim::Idle);
            StartScan(false);
            co_return;
        }
        SetAnimation(StateAnim::Run);
        MoveAgent(false);
        // Renewed on each pass, so the path follows a moving target with a lag of about half a
        // second.
        SetDestination(aim);
    }
}

// --- turns and attacks -------------------------------------------------------------------

void BotController::StartTurn(bool attack) {
    if (attack) SetAnimation(StateAnim::Idle);
    StopSequence(turnHandle_);
    // An angle is never below 0, so a turn without attack does not finish by itself: it keeps the
    // unit facing its target until the target is gone or the sequence is stopped.
    turnHandle_ = StartSequence(Turn(attack ? minimumAngleToAttack : 0.0f, attack));
}

Sequence BotController::Turn(float minimumAngle, bool attack) {
    // The largest value makes sure the angle is measured at least once when the minimum is
    // positive.
    angleToTarget = std::numeric_limits<float>::max();
    while (!(angleToTarget < minimumAngle)) {
        SceneObject* aim = enemy.Get();
        if (!aim) {
            StartScan(false);
            co_return;
        }
        Transform& body = transform();
        const Vec3 point = aim->transform.Position() + Vec3(0, kAimHeight, 0);
        // target aims from the body and supplies the yaw; targetX aims from the muzzle and
        // supplies the pitch of the shot.
        target = QuatLookRotation(point - body.Position());
        if (SceneObject* muzzle = placeSpawnProjectile.Get())
            targetX = QuatLookRotation(point - muzzle->transform.Position());
        const Quat heading = body.Rotation();
        // Only the yaw is used, so the body stays upright while aiming at something higher or
        // lower.
        const Quat aimYaw = QuatAngleAxis(YawOf(target), kUp);
        angleToTarget = QuatAngle(QuatAngleAxis(YawOf(heading), kUp), aimYaw);
        // Each frame covers a share of what is left: speed 5 at 0.02 s gives t = 0.1, a tenth of
        // the way, so the turn slows as it closes in. The angle above was taken before this step.
        body.SetRotation(Nlerp(heading, aimYaw, speedRotation * scene().time.deltaTime));
        // The search through the parents runs only when the target changes, not every frame.
        if (aim != enemyUnitOf_.Get()) {
            enemyUnitOf_ = aim;
            enemyUnit_ = aim->GetComponentInParent<BotController>();
        }
        // A dead unit's object stays in the scene for some seconds, so the reference alone does
        // not show the death. With enemy cleared, a further pass of the loop returns to scanning.
        if (BotController* unit = enemyUnit_.Get(); unit && unit->isDie) enemy = nullptr;
        co_await NextFrame();
    }
    if (attack) Attack();
}

void BotController::Attack() {
    // While a cooldown holds the flag the attack is dropped, and that cooldown starts the next
    // scan.
    if (!isCanAttack) return;
    isCanAttack = false;
    if (_typeAttack == TypeAttack::Melee) {
        SetAnimation(StateAnim::Attack);
        if (SceneObject* aim = enemy.Get())
            if (WeaponController* weapon = _weaponController.Get()) weapon->Attack(aim);
    } else {
        PlaySound();
        SetAnimation(StateAnim::Attack);
        if (projectilePrefab) {
            const SceneObject* muzzle = placeSpawnProjectile.Get();
            const Vec3 at = muzzle ? muzzle->transform.Position() : transform().Position();
            // The spread applies to the yaw only: a spread.y of 3 around a yaw of 90 gives shots
            // between 87 and 93 degrees.
            const float yaw = YawOf(target) + world().random.Range(-spread.y, spread.y);
            scene().Instantiate(projectilePrefab, at, QuatFromEuler({EulerFromQuat(targetX).x, yaw, 0.0f}));
        }
    }
    // Started for melee and ranged attacks alike, even if no weapon or projectile was there, since
    // the cooldown is what restarts the chain.
    StartSequence(Cooldown());
}

Sequence BotController::Cooldown() {
    co_await WaitForSeconds(cooldownShot);
    // The new scan and the distance check wait half a second each, so an uninterrupted cycle with
    // a cooldown of 2 s puts attacks at least 3 s apart.
    StartScan(false);
    isCanAttack = true;
}

// --- orders ------------------------------------------------------------------------------

void BotController::March() {
    mode_ = Mode::Marching;
    SetAnimation(StateAnim::Run);
    SetDestination(mainBuildAttack.Get());
    MoveAgent(false);
}

void BotController::MoveToBase() {
    if (isDie) return;
    // A march order ends a defence: the unit goes out with the wave.
    isStartDefend = false;
    March();
    StartScan(false);
}

void BotController::DefendMainBuild() {
    // A second call during a defence is ignored and does not restart the run; TeleportOnPointBase
    // clears the flag again.
    if (isStartDefend || isDie) return;
    CancelAll();
    SetAnimation(StateAnim::Run);
    // CancelAll may have cut off a cooldown, which would have set this flag; left false, the unit
    // could not attack again.
    isCanAttack = true;
    MoveAgent(false);
    StartSequence(DefendRun());
}

Sequence BotController::DefendRun() {
    isStartDefend = true;
    targetMainBuild = _typeBot == TypeBot::Player ? mainBuildPlayer : mainBuildEnemy;
    SetDestination(targetMainBuild.Get());
    co_await WaitUntil([this] {
        const SceneObject* home = targetMainBuild.Get();
        if (!home) return true;
        // Drawn anew each time the condition is tested, so units stop at different distances: at
        // 36 m no draw lets the unit stop, at 27 m a draw of 28 or more does, and at 19 m every
        // draw does.
        const int near = world().random.Range(kDefendNearMin, kDefendNearMax + 1);
        return glm::distance(transform().Position(), home->transform.Position()) < static_cast<float>(near);
    });
    // Foes are looked for only after the run, or at once if there is no headquarters to run to.
    StartScan(false);
}

// Puts the unit back in its walking state and moves it at once. No scan starts here; standing and
// scanning begin when OnTriggerStay sees the arrival.
void BotController::TeleportOnPointBase() {
    if (isDie) return;
    CancelAll();
    mode_ = Mode::WalkingToSpot;
    SetAnimation(StateAnim::Run);
    isStayOnPoint = false;
    isStartDefend = false;
    isCanAttack = true;
    MoveAgent(false);
    SceneObject* spot = pointBase.Get();
    SetDestination(spot);
    if (!spot) return;
    // The agent's warp keeps a flying unit at its height over the spot.
    NavAgent* agent = _navMeshAgent.Get();
    const Vec3 at = spot->transform.Position();
    // The warp is tried only on an enabled agent. If there is none or the warp fails, the
    // transform is moved directly.
    if (!agent || !agent->IsActiveAndEnabled() || !agent->Warp(at)) transform().SetPosition(at);
}

// --- damage and death --------------------------------------------------------------------

void BotController::GetDamage(int damage) {
    if (isDie) return;
    HealthBar* bar = healthBar.Get();
    // Damage reveals the bar of enemy units only; a player unit's bar is filled but not switched
    // on.
    if (bar && _typeBot == TypeBot::Enemy) bar->SetEnabled(true);
    health -= damage;
    // The cast avoids integer division: 30 of 120 fills 0.25. The clamp covers a final hit, where
    // 10 - 25 = -15 fills 0.
    if (bar) bar->Fill(maxHealth > 0 ? std::clamp(static_cast<float>(health) / maxHealth, 0.0f, 1.0f) : 0.0f);
    if (health <= 0) Die(false);
}

// Dies without leaving the wave controller's lists; barracks and backup controller are still told.
void BotController::DieInstantly() { Die(true); }

void BotController::Die(bool instantly) {
    if (isDie) return;
    // Set before anything outside is called, so a call that comes back into Die or GetDamage
    // returns at once.
    isDie = true;
    health = 0;
    if (HealthBar* bar = healthBar.Get()) bar->Fill(0);
    // Must precede the removal sequence started at the end, which it would otherwise stop.
    CancelAll();
    if (isUnits) SetAnimation(StateAnim::Die);
    else if (particleExplosion) scene().Instantiate(particleExplosion, transform().Position(), Quat(1, 0, 0, 0));
    if (NavAgent* agent = _navMeshAgent.Get()) agent->SetEnabled(false);
    if (SceneObject* body = model.Get()) body->SetActive(false);
    if (Collider* collider = colliderObject.Get()) {
        // Out of every query and contact at once; the component itself goes at the end of the frame.
        collider->SetEnabled(false);
        scene().Destroy(collider);
    }
    // The barracks gets the spot along with the unit's kind flags, so pointBase must still be set
    // at death.
    if (BarracksController* barracks = _barracksController.Get())
        barracks->DeathUnit(pointBase.Get(), isBackupUnit, isADUnit);
    if (isBackupUnit)
        if (auto* backup = dynamic_cast<BackupUnitsController*>(backupUnit.Get())) backup->RemoveUnit(this);
    if (!instantly) {
        if (WaveController* wc = _waveController.Get()) {
            wc->RemoveActiveUnit(this);
            wc->RemoveUnit(this, _typeBot);
            if (_typeBot == TypeBot::Player) wc->RemoveActivePlayerUnit(this);
        }
    }
    // The object outlives the death by five seconds, which leaves time for the death animation.
    StartSequence(RemoveAfterDeath());
}

Sequence BotController::RemoveAfterDeath() {
    co_await WaitForSeconds(kRemoveAfterDeath);
    scene().Destroy(&object());
}

// --- helpers -----------------------------------------------------------------------------

void BotController::CancelAll() {
    // Also ends the sequences without a handle, the cooldown and the defence run. The handles are
    // emptied so that a later start does not try to stop a finished sequence.
    StopAllSequences();
    scanHandle_ = {};
    distanceHandle_ = {};
    turnHandle_ = {};
}

bool BotController::IsWaveRunning() const {
    const WaveController* wc = _waveController.Get();
    // Without a wave controller no wave is running.
    return wc && wc->IsStartWave();
}

void BotController::MoveAgent(bool stopped) {
    if (NavAgent* agent = _navMeshAgent.Get()) agent->IsStopped(stopped);
}

void BotController::SetDestination(const SceneObject* goal) {
    NavAgent* agent = _navMeshAgent.Get();
    // The goal's position is read once, so a moving goal needs repeated calls. With no goal the
    // agent keeps its earlier destination.
    if (agent && goal) agent->SetDestination(goal->transform.Position());
}

void BotController::SetAnimation(StateAnim state) {
    if (!isUseAnimator) return;
    if (Animator* animator = _animator.Get()) animator->SetInteger("State", static_cast<int>(state));
}

// --- sounds ------------------------------------------------------------------------------

void BotController::PlaySound() { PlayIfSoundEnabled(world().prefs, audioSource.Get()); }
void BotController::SoundPlayStepTurret() { PlayIfSoundEnabled(world().prefs, audioSourceStepTurret.Get()); }
void BotController::StopSoundStep() {
    // Stopping ignores the sound setting, so a step sound that is already playing ends even after
    // sound was turned off.
    if (AudioSource* source = audioSourceStepTurret.Get()) source->Stop();
}

// --- scene file and dump -----------------------------------------------------------------

void BotController::Reflect(Reflection<BotController>& r) {
    // These are the unit's tuning values and component links. The spot, headquarters and
    // controllers are not among them; they arrive through the setter methods.
    r.Field("_typeBot", &BotController::_typeBot);
    r.Field("_typeAttack", &BotController::_typeAttack);
    r.Field("health", &BotController::health);
    r.Field("radiusDetect", &BotController::radiusDetect);
    r.Field("layerMaskPoint", &BotController::layerMaskPoint);
    r.Field("layerMaskEnemy", &BotController::layerMaskEnemy);
    r.Field("layerMaskPlayer", &BotController::layerMaskPlayer);
    r.Field("_navMeshAgent", &BotController::_navMeshAgent);
    r.Field("spread", &BotController::spread);
    r.Field("minimumAngleToAttack", &BotController::minimumAngleToAttack);
    r.Field("speedRotation", &BotController::speedRotation);
    r.Field("cooldownShot", &BotController::cooldownShot);
    r.Field("distanceToShot", &BotController::distanceToShot);
    r.Field("placeSpawnProjectile", &BotController::placeSpawnProjectile);
    r.Field("projectilePrefab", &BotController::projectilePrefab);
    r.Field("_weaponController", &BotController::_weaponController);
    r.Field("isUseAnimator", &BotController::isUseAnimator);
    r.Field("_animator", &BotController::_animator);
    r.Field("damageTextPlace", &BotController::damageTextPlace);
    r.Field("healthBar", &BotController::healthBar);
    r.Field("isUnits", &BotController::isUnits);
    r.Field("particleExplosion", &BotController::particleExplosion);
    r.Field("model", &BotController::model);
    r.Field("colliderObject", &BotController::colliderObject);
    r.Field("audioSource", &BotController::audioSource);
    r.Field("audioSourceStepTurret", &BotController::audioSourceStepTurret);
    r.Method("PlaySound", &BotController::PlaySound);
    r.Method("SoundPlayStepTurret", &BotController::SoundPlayStepTurret);
    r.Method("StopSoundStep", &BotController::StopSoundStep);
}

const char* BotController::StateName() const {
    // Death and defence are tested first because neither changes mode_, which still holds the
    // state from before.
    if (isDie) return "dead";
    if (isStartDefend) return "defending";
    switch (mode_) {
        case Mode::Standing: return "standing";
        case Mode::Marching: return "marching";
        case Mode::Engaging: return "engaging";
        case Mode::WalkingToSpot: break;
    }
    return "walking to spot";
}

void BotController::DumpState(nlohmann::json& out) const {
    // The agent's goal, remaining distance and stopped flag are in its own entry ("navAgent").
    out["unit"] = {{"side", EnumName(_typeBot)},
                   {"kind", EnumName(typeBarracks)},
                   {"health", health},
                   {"maxHealth", maxHealth},
                   {"state", StateName()},
                   {"isStayOnPoint", isStayOnPoint},
                   {"isDefendBase", isDefendBase},
                   {"isStartDefend", isStartDefend},
                   {"isDie", isDie}};
}

}  // namespace outpost
