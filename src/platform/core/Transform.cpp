/*
 * Turns local poses into world poses through the chain of parents, and back again when a world
 * value is set. Refresh clears the flags in `have_` if something up the chain moved; the Cached
 * functions then compute just what is missing, asking the parent's caches in turn. They do not
 * refresh by themselves, so one called without a Refresh on this transform or a descendant may
 * return an old value. Setters write only local fields, and the next Refresh notices the
 * difference.
 */
#include "platform/core/Transform.h"

#include <cmath>
#include <cstring>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/SceneObject.h"

namespace outpost {

Transform* Transform::Parent() const {
    SceneObject* p = owner_.Parent();
    return p ? &p->transform : nullptr;
}

Mat4 Transform::LocalMatrix() const {
    // A point is scaled first, then rotated, then moved: (1,0,0) with scale 2, no rotation and
    // position (5,0,0) lands at (7,0,0).
    Mat4 m = glm::translate(Mat4(1.0f), localPosition) * glm::mat4_cast(localRotation);
    return glm::scale(m, localScale);
}

namespace {

// Unlike ==, this finds a NaN equal to itself, so a broken pose does not recompute on every read,
// and tells 0 from -0.
template <class T>
bool SameBits(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

}  // namespace

void Transform::Refresh() const {
    const Transform* p = Parent();
    uint64_t parentStamp = 0;
    if (p) {
        // The parent goes first because its stamp is current only after its own check; a change
        // near the root thus moves the stamps all the way down.
        p->Refresh();
        parentStamp = p->stamp_;
    }
    // Bit for bit, so a cached value is always the one computing it afresh would give.
    if (!reparented_ && parentStamp == parentStamp_ && SameBits(localPosition, seenPosition_) &&
        SameBits(localRotation, seenRotation_) && SameBits(localScale, seenScale_))
        return;
    // The flag is needed because a new parent's stamp may happen to equal the old one's.
    reparented_ = false;
    parentStamp_ = parentStamp;
    seenPosition_ = localPosition;
    seenRotation_ = localRotation;
    seenScale_ = localScale;
    have_ = 0;
    ++stamp_;
}

const Mat4& Transform::CachedWorldMatrix() const {
    if (!(have_ & kMatrix)) {
        const Transform* p = Parent();
        world_ = p ? p->CachedWorldMatrix() * LocalMatrix() : LocalMatrix();
        have_ |= kMatrix;
    }
    return world_;
}

const Mat4& Transform::CachedInverse() const {
    if (!(have_ & kInverse)) {
        inverse_ = glm::inverse(CachedWorldMatrix());
        have_ |= kInverse;
    }
    return inverse_;
}

const Quat& Transform::CachedRotation() const {
    if (!(have_ & kRotation)) {
        const Transform* p = Parent();
        // Built from rotations alone, so scale and skew in the matrices cannot distort it.
        rotation_ = p ? p->CachedRotation() * localRotation : localRotation;
        have_ |= kRotation;
    }
    return rotation_;
}

const Vec3& Transform::CachedLossyScale() const {
    if (!(have_ & kScale)) {
        const Transform* p = Parent();
        // Multiplied axis by axis without regard to rotation, so under a rotated, unevenly scaled
        // parent it only approximates what the world matrix does.
        lossyScale_ = p ? p->CachedLossyScale() * localScale : localScale;
        have_ |= kScale;
    }
    return lossyScale_;
}

Mat4 Transform::WorldMatrix() const {
    Refresh();
    return CachedWorldMatrix();
}

Vec3 Transform::Position() const {
    const Transform* p = Parent();
    if (!p) return localPosition;
    Refresh();
    if (!(have_ & kPosition)) {
        position_ = Vec3(p->CachedWorldMatrix() * Vec4(localPosition, 1.0f));
        have_ |= kPosition;
    }
    return position_;
}

void Transform::SetPosition(const Vec3& world) {
    const Transform* p = Parent();
    localPosition = p ? p->InverseTransformPoint(world) : world;
}

Quat Transform::Rotation() const {
    if (!Parent()) return localRotation;
    Refresh();
    return CachedRotation();
}

void Transform::SetRotation(const Quat& world) {
    const Transform* p = Parent();
    localRotation = glm::normalize(p ? glm::inverse(p->Rotation()) * world : world);
}

Vec3 Transform::LossyScale() const {
    if (!Parent()) return localScale;
    Refresh();
    return CachedLossyScale();
}

Vec3 Transform::TransformPoint(const Vec3& local) const {
    Refresh();
    return Vec3(CachedWorldMatrix() * Vec4(local, 1.0f));
}

Vec3 Transform::InverseTransformPoint(const Vec3& world) const {
    Refresh();
    return Vec3(CachedInverse() * Vec4(world, 1.0f));
}

void Transform::LookAt(const Vec3& worldTarget, const Vec3& up) {
    const Vec3 dir = worldTarget - Position();
    // A target within about a millionth of a unit gives no usable direction, so the rotation is
    // kept.
    if (glm::dot(dir, dir) < 1e-12f) return;
    SetRotation(QuatLookRotation(dir, up));
}

void Transform::SetParent(Transform* parent, bool keepWorldPose) {
    // Read before the move: afterwards these would be worked out from the new parent.
    const Vec3 pos = Position();
    const Quat rot = Rotation();
    const Vec3 scale = LossyScale();
    owner_.AttachTo(parent ? &parent->Object() : nullptr);
    if (keepWorldPose) {
        SetPosition(pos);
        SetRotation(rot);
        const Transform* p = Parent();
        const Vec3 parentScale = p ? p->LossyScale() : Vec3(1);
        // World scale 2 under a parent of scale 4 gives 0.5; on an axis where the parent is nearly
        // flat the world scale is taken as it is, which avoids dividing by zero.
        for (int i = 0; i < 3; ++i)
            localScale[i] = std::abs(parentScale[i]) > 1e-6f ? scale[i] / parentScale[i] : scale[i];
    }
}

}  // namespace outpost
