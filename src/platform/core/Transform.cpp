#include "platform/core/Transform.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/SceneObject.h"

namespace outpost {

Transform* Transform::Parent() const {
    SceneObject* p = owner_.Parent();
    return p ? &p->transform : nullptr;
}

Mat4 Transform::LocalMatrix() const {
    Mat4 m = glm::translate(Mat4(1.0f), localPosition) * glm::mat4_cast(localRotation);
    return glm::scale(m, localScale);
}

Mat4 Transform::WorldMatrix() const {
    const Transform* p = Parent();
    return p ? p->WorldMatrix() * LocalMatrix() : LocalMatrix();
}

Vec3 Transform::Position() const {
    const Transform* p = Parent();
    return p ? p->TransformPoint(localPosition) : localPosition;
}

void Transform::SetPosition(const Vec3& world) {
    const Transform* p = Parent();
    localPosition = p ? p->InverseTransformPoint(world) : world;
}

Quat Transform::Rotation() const {
    const Transform* p = Parent();
    return p ? p->Rotation() * localRotation : localRotation;
}

void Transform::SetRotation(const Quat& world) {
    const Transform* p = Parent();
    localRotation = glm::normalize(p ? glm::inverse(p->Rotation()) * world : world);
}

Vec3 Transform::LossyScale() const {
    const Transform* p = Parent();
    return p ? p->LossyScale() * localScale : localScale;
}

Vec3 Transform::TransformPoint(const Vec3& local) const { return Vec3(WorldMatrix() * Vec4(local, 1.0f)); }

Vec3 Transform::InverseTransformPoint(const Vec3& world) const {
    return Vec3(glm::inverse(WorldMatrix()) * Vec4(world, 1.0f));
}

void Transform::LookAt(const Vec3& worldTarget, const Vec3& up) {
    const Vec3 dir = worldTarget - Position();
    if (glm::dot(dir, dir) < 1e-12f) return;
    SetRotation(QuatLookRotation(dir, up));
}

void Transform::SetParent(Transform* parent, bool keepWorldPose) {
    const Vec3 pos = Position();
    const Quat rot = Rotation();
    const Vec3 scale = LossyScale();
    owner_.AttachTo(parent ? &parent->Object() : nullptr);
    if (keepWorldPose) {
        SetPosition(pos);
        SetRotation(rot);
        const Transform* p = Parent();
        const Vec3 parentScale = p ? p->LossyScale() : Vec3(1);
        for (int i = 0; i < 3; ++i)
            localScale[i] = std::abs(parentScale[i]) > 1e-6f ? scale[i] / parentScale[i] : scale[i];
    }
}

}  // namespace outpost
