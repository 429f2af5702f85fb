#pragma once

#include "platform/core/MathTypes.h"

namespace outpost {

class SceneObject;

// The pose of a scene object: local position, rotation and scale relative to its parent.
// World values are computed on demand from the chain of parents.
class Transform {
public:
    explicit Transform(SceneObject& owner) : owner_(owner) {}

    SceneObject& Object() const { return owner_; }
    Transform* Parent() const;

    Vec3 localPosition{0, 0, 0};
    Quat localRotation{1, 0, 0, 0};
    Vec3 localScale{1, 1, 1};

    Vec3 Position() const;
    void SetPosition(const Vec3& world);
    Quat Rotation() const;
    void SetRotation(const Quat& world);
    Vec3 EulerAngles() const { return EulerFromQuat(Rotation()); }
    void SetEulerAngles(const Vec3& degrees) { SetRotation(QuatFromEuler(degrees)); }
    Vec3 LocalEulerAngles() const { return EulerFromQuat(localRotation); }
    void SetLocalEulerAngles(const Vec3& degrees) { localRotation = QuatFromEuler(degrees); }
    Vec3 LossyScale() const;

    Vec3 Forward() const { return Rotation() * kForward; }
    Vec3 Right() const { return Rotation() * kRight; }
    Vec3 Up() const { return Rotation() * kUp; }

    Mat4 LocalMatrix() const;
    Mat4 WorldMatrix() const;
    Vec3 TransformPoint(const Vec3& local) const;
    Vec3 InverseTransformPoint(const Vec3& world) const;
    Vec3 TransformDirection(const Vec3& local) const { return Rotation() * local; }

    void Translate(const Vec3& worldDelta) { SetPosition(Position() + worldDelta); }
    void Rotate(const Vec3& eulerDegrees) { localRotation = localRotation * QuatFromEuler(eulerDegrees); }
    void LookAt(const Vec3& worldTarget, const Vec3& up = kUp);

    // Moves the object under a new parent (null: the scene root). With `keepWorldPose` the
    // object stays where it is on screen; without, its local pose is kept as it was.
    void SetParent(Transform* parent, bool keepWorldPose = true);

private:
    SceneObject& owner_;
};

}  // namespace outpost
