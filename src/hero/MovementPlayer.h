#pragma once

#include "platform/animation/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Component.h"
#include "platform/physics/RigidBody.h"
#include "platform/scene/Reflection.h"

namespace outpost {

class AttackExosceleton;
class ExoskeletonLogic;
class PlayerController;
class ShotController;

// Moves the hero from the joystick's steering vector: each physics step a constant speed in
// the steered direction, a turn towards it, and the upper- and lower-body animation states.
class MovementPlayer : public Component {
public:
    float speedRotation = 0;
    float maximumSpeed = 0;
    Ref<AttackExosceleton> _attackExosceleton;  // while it swings, the exoskeleton's arms are its own
    Ref<ExoskeletonLogic> _exoskeletonLogic;
    Ref<AudioSource> audioSourceStep;
    Ref<ShotController> _shotController;  // while it engages, the arms are the gun's

    float currentSpeed = 0;
    bool isCanMove = true;
    bool isMoving = false;
    SequenceHandle startRotationCoroutine;
    Ref<PlayerController> _playerController;
    Quat tempRotation{1, 0, 0, 0};
    Quat currentRotation{1, 0, 0, 0};
    Ref<RigidBody> _rigidbody;
    Ref<Animator> _animator;
    Vec2 moveVector{0, 0};

    bool IsCanMove() const { return isCanMove; }
    void IsCanMove(bool value) { isCanMove = value; }
    bool IsMoving() const { return isMoving; }
    void IsMoving(bool value) { isMoving = value; }
    Vec2 MoveVector() const { return moveVector; }
    void MoveVector(const Vec2& value) { moveVector = value; }

    void GetMovementVector(Vec2 value) { moveVector = value; }
    void StartRotation();
    void StopRotation();
    // Called by the run animation at each footfall.
    void PlaySound();

    void OnStart() override;
    void OnPhysicsStep() override;

    static void Reflect(Reflection<MovementPlayer>& r);
    void DumpState(nlohmann::json& out) const override;

private:
    Sequence RotationSequence();
    int StateUp() const;
    void SetState(const char* parameter, int value);
    bool GunHasEnemy() const;
    // While the hero rides: the exoskeleton's legs take `state`, and its upper body too unless
    // an attack swing is under way.
    void ExoskeletonAnimation(int state);
};

}  // namespace outpost
