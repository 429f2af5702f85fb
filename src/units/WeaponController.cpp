#include "units/WeaponController.h"

#include "units/TextController.h"

namespace outpost {

void WeaponController::Attack(SceneObject*) {}

void WeaponController::Reflect(Reflection<WeaponController>& r) {
    r.Field("damage", &WeaponController::damage);
    r.Field("delayAttack", &WeaponController::delayAttack);
    r.Field("damageTextPrefab", &WeaponController::damageTextPrefab);
}

}  // namespace outpost
