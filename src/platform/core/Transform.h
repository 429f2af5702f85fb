#pragma once

#include <cstdint>

#include "platform/core/MathTypes.h"

namespace outpost {

class SceneObject;

// The pose of a scene object: local position, rotation and scale relative to its parent.
// World values are computed on demand from the chain of parents and kept until the local pose,
// a parent's pose or the parenting changes: each read first checks the local fields against
// the values the cache was made from (bit for bit) and the parent's stamp, which moves on
// whenever the parent's own world pose may have changed. The local fields stay plain fields;
// writing them is all it takes.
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

    // A number that stays the same while the world pose stays the same, and changes with it:
    // what was worked out from the world pose holds while this number holds.
    uint64_t WorldStamp() const {
        Refresh();
        return stamp_;
    }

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
    friend class SceneObject;
    friend class Scene;

    // Checks this transform and its parents against what their caches were made from;
    // afterwards the cached values of the whole chain may be read.
    void Refresh() const;
    // The object was put under another parent (or none).
    void ParentChanged() { reparented_ = true; }
    // Cached world values of a transform just refreshed.
    const Mat4& CachedWorldMatrix() const;
    const Mat4& CachedInverse() const;
    const Quat& CachedRotation() const;
    const Vec3& CachedLossyScale() const;

    SceneObject& owner_;

    enum : uint8_t { kMatrix = 1, kInverse = 2, kPosition = 4, kRotation = 8, kScale = 16 };
    mutable uint8_t have_ = 0;  // which of the cached values below are computed
    mutable bool reparented_ = true;
    mutable uint64_t stamp_ = 0;  // moves on whenever the world pose may have changed
    mutable uint64_t parentStamp_ = 0;
    mutable Vec3 seenPosition_{0, 0, 0};
    mutable Quat seenRotation_{1, 0, 0, 0};
    mutable Vec3 seenScale_{1, 1, 1};
    mutable Mat4 world_{1.0f};
    mutable Mat4 inverse_{1.0f};
    mutable Vec3 position_{0, 0, 0};
    mutable Quat rotation_{1, 0, 0, 0};
    mutable Vec3 lossyScale_{1, 1, 1};
};

}  // namespace outpost
