/*
 * Turns the stored steering vector into velocity, facing and animation on each physics step.
 * GetMovementVector or MoveVector stores the vector, and OnPhysicsStep reads it until another
 * replaces it, so a stop needs an explicit zero vector. The legs follow the movement directly,
 * while the arms give way to mining and to a gun that has an enemy. During a ride the same run or
 * idle state is passed on to the exoskeleton. RotationSequence is a separate turn, started and
 * stopped from outside.
 */
#include "hero/MovementPlayer.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <nlohmann/json.hpp>

#include "hero/AttackExosceleton.h"
#include "hero/ExoskeletonLogic.h"
#include "hero/PlayerController.h"
#include "hero/ShotController.h"
#include "presentation/FeedbackRules.h"
#include "level/SharedTypes.h"
#include "platform/core/Scene.h"
#include "platform/app/World.h"

namespace outpost {

namespace {
constexpr int kIdle = static_cast<int>(StateAnim::Idle);
constexpr int kRun = static_cast<int>(StateAnim::Run);
constexpr int kMining = static_cast<int>(StateAnim::Mining);
}  // namespace

void MovementPlayer::OnStart() {
    _rigidbody = GetComponent<RigidBody>();
    _animator = GetComponent<Animator>();
    _playerController = GetComponent<PlayerController>();
}

bool MovementPlayer::GunHasEnemy() const { return _shotController && _shotController->IsHaveEnemy(); }

int MovementPlayer::StateUp() const { return _animator ? _animator->GetInteger("StateUp") : kIdle; }

void MovementPlayer::SetState(const char* parameter, int value) {
    if (_animator) _animator->SetInteger(parameter, value);
}

void MovementPlayer::OnPhysicsStep() {
    const float dt = scene().time.fixedDeltaTime;
    if (isCanMove) {
        currentSpeed = maximumSpeed;
        if (moveVector.x != 0 || moveVector.y != 0) {
            isMoving = true;
            const int up = StateUp();
            // Mining and shooting own the upper body, so running arms are set only when neither is
            // under way; the legs always run.
            if (up != kRun && up != kMining && !GunHasEnemy()) SetState("StateUp", kRun);
            SetState("StateDown", kRun);
            ExoskeletonAnimation(1);
            tempRotation = QuatLookRotation(Vec3(moveVector.x, 0, moveVector.y));
            // At a step of 0.02 seconds the factor is 0.2, a fifth of the remaining turn; the
            // clamp keeps a long step from overshooting.
            currentRotation = glm::slerp(transform().Rotation(), tempRotation, std::clamp(10.0f * dt, 0.0f, 1.0f));
            transform().SetRotation(currentRotation);
            // Normalising makes the speed independent of how far the stick is pushed: steering
            // (0.3, 0.4) at speed 5 gives (1.5, 2), then (0.6, 0.8), then a velocity of (3, 4).
            const Vec3 velocity =
                glm::normalize(Vec3(moveVector.x * currentSpeed, 0, moveVector.y * currentSpeed)) * currentSpeed;
            if (_rigidbody) _rigidbody->Velocity(velocity);
            return;
        }
        isMoving = false;
        if (_rigidbody) _rigidbody->Velocity(Vec3(0));
        const int up = StateUp();
        if (up != kIdle && up != kMining && !GunHasEnemy()) SetState("StateUp", kIdle);
    } else if (_rigidbody) {
        _rigidbody->Velocity(Vec3(0));
    }
    // Reached with no steering and also while movement is barred; the moving branch has already
    // returned.
    SetState("StateDown", kIdle);
    if (audioSourceStep) audioSourceStep->Stop();
    ExoskeletonAnimation(0);
}

// Callers pass 1 for moving and 0 for standing. The arms are left alone until IsEndAttack, so a
// step taken in mid-swing does not cut the swing short.
void MovementPlayer::ExoskeletonAnimation(int state) {
    if (!_playerController || !_playerController->IsEquipExosceleton()) return;
    ExoskeletonLogic* body = _exoskeletonLogic.Get();
    if (!body) return;
    const auto value = static_cast<StateAnimExosceleton>(state);
    body->ChangeAnimationDown(value);
    const AttackExosceleton* attack = _attackExosceleton.Get();
    if (!attack || attack->IsEndAttack()) body->ChangeAnimationUp(value);
}

void MovementPlayer::PlaySound() {
    PlayIfSoundEnabled(world().prefs, audioSourceStep.Get());
}

void MovementPlayer::StartRotation() { startRotationCoroutine = StartSequence(RotationSequence()); }

void MovementPlayer::StopRotation() {
    if (startRotationCoroutine) StopSequence(startRotationCoroutine);
}

Sequence MovementPlayer::RotationSequence() {
    const Quat target = QuatFromEuler(Vec3(0, 180, 0));
    // The dot product of two unit quaternions is 1 when they match; 0.999999 leaves about 0.16
    // degrees. An exact comparison might never be met, as each step covers only part of the
    // remaining turn.
    while (glm::dot(transform().Rotation(), target) <= 0.999999f) {
        const float t = std::clamp(speedRotation * scene().time.deltaTime, 0.0f, 1.0f);
        // Linear blending shortens a quaternion, so the result is normalised before use; the clamp
        // keeps the factor in the 0 to 1 range that glm::lerp requires.
        transform().SetRotation(glm::normalize(glm::lerp(transform().Rotation(), target, t)));
        co_await NextFrame();
    }
}

void MovementPlayer::Reflect(Reflection<MovementPlayer>& r) {
    r.Field("speedRotation", &MovementPlayer::speedRotation);
    r.Field("maximumSpeed", &MovementPlayer::maximumSpeed);
    r.Field("_attackExosceleton", &MovementPlayer::_attackExosceleton);
    r.Field("_exoskeletonLogic", &MovementPlayer::_exoskeletonLogic);
    r.Field("audioSourceStep", &MovementPlayer::audioSourceStep);
    r.Field("_shotController", &MovementPlayer::_shotController);
    r.Method("GetMovementVector", &MovementPlayer::GetMovementVector);
    r.Method("IsCanMove", static_cast<void (MovementPlayer::*)(bool)>(&MovementPlayer::IsCanMove));
    r.Method("StartRotation", &MovementPlayer::StartRotation);
    r.Method("StopRotation", &MovementPlayer::StopRotation);
    r.Method("PlaySound", &MovementPlayer::PlaySound);
}

void MovementPlayer::DumpState(nlohmann::json& out) const {
    out["movement"] = {{"isMoving", isMoving}, {"isCanMove", isCanMove}, {"moveVector", {moveVector.x, moveVector.y}}};
}

}  // namespace outpost
