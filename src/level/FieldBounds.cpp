/*
 * Holds the hero, the walkers and the units inside a rectangle on x and z, leaving height alone.
 * Each physics step passes them to Keep, which corrects velocity first and position second.
 */
#include "level/FieldBounds.h"

#include <algorithm>

#include "hero/ExoskeletonLogic.h"
#include "hero/PlayerController.h"
#include "platform/core/Scene.h"
#include "platform/physics/RigidBody.h"
#include "units/BotController.h"

namespace outpost {

// The bounds' y stands for the world's z: with the default field, (70, 2, 140) becomes (59.5, 2,
// 129.5).
Vec3 FieldBounds::Clamp(const Vec3& p) const {
    return {std::clamp(p.x, min.x, max.x), p.y, std::clamp(p.z, min.y, max.y)};
}

void FieldBounds::Keep(SceneObject& mover) {
    const Vec3 at = mover.transform.Position();
    RigidBody* body = mover.GetComponent<RigidBody>();
    if (body && !body->IsKinematic()) {
        // Take away the part of the velocity that leads out of the field at its edge.
        Vec3 v = body->Velocity();
        // Looks one step ahead: at x 59.4 with speed 10 and a step of 0.02, next is 59.6, so x
        // speed goes to zero while z speed stays. Inward speed is kept.
        const Vec3 next = at + v * scene().time.fixedDeltaTime;
        if ((next.x < min.x && v.x < 0) || (next.x > max.x && v.x > 0)) v.x = 0;
        if ((next.z < min.y && v.z < 0) || (next.z > max.y && v.z > 0)) v.z = 0;
        if (v != body->Velocity()) body->Velocity(v);
    }
    if (!Contains(at)) mover.transform.SetPosition(Clamp(at));
}

void FieldBounds::OnPhysicsStep() {
    if (PlayerController* hero = scene().FindFirst<PlayerController>()) Keep(hero->object());
    for (ExoskeletonLogic* walker : scene().FindAll<ExoskeletonLogic>()) Keep(walker->object());
    for (BotController* unit : scene().FindAll<BotController>()) Keep(unit->object());
}

void FieldBounds::Reflect(Reflection<FieldBounds>& r) {
    r.Field("min", &FieldBounds::min);
    r.Field("max", &FieldBounds::max);
}

}  // namespace outpost
