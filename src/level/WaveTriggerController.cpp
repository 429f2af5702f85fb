#include "level/WaveTriggerController.h"

#include "platform/physics/Collider.h"
#include "units/BotController.h"

namespace outpost {

void WaveTriggerController::OnTriggerEnter(Collider& other) {
    // A unit's colliders may sit on child objects of the unit.
    if (auto* unit = other.object().GetComponentInParent<BotController>()) unit->GetDamage(damage);
}

void WaveTriggerController::Reflect(Reflection<WaveTriggerController>& r) {
    r.Field("damage", &WaveTriggerController::damage);
}

}  // namespace outpost
