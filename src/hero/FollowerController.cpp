/*
 * Copies the target's position but not its rotation, so the offset stays along the world axes;
 * without a target the object stays put.
 */
#include "hero/FollowerController.h"

namespace outpost {

void FollowerController::OnFrame() {
    SceneObject* followed = target.Get();
    if (!followed) return;
    transform().SetPosition(followed->transform.Position() + offset);
    transform().SetRotation(QuatFromEuler({40, 0, 0}));
}

void FollowerController::Reflect(Reflection<FollowerController>& r) {
    r.Field("target", &FollowerController::target);
    r.Field("offset", &FollowerController::offset);
}

}  // namespace outpost
