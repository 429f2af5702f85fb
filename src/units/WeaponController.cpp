/*
 * Delivers melee damage after a delay. Each Attack starts its own Strike, which looks up what the
 * target belongs to once the delay ends, then shows the number and applies the damage. The damage
 * field is read on landing, so a change during the swing counts.
 */
#include "units/WeaponController.h"

#include "buildings/CompleteBuildingController.h"
#include "hero/PlayerController.h"
#include "platform/core/Scene.h"
#include "units/BotController.h"
#include "units/DamageText.h"
#include "units/TextController.h"

namespace outpost {

void WeaponController::Attack(SceneObject* target) {
    if (target) StartSequence(Strike(Ref<SceneObject>(target)));
}

Sequence WeaponController::Strike(Ref<SceneObject> target) {
    co_await WaitForSeconds(delayAttack);
    SceneObject* struck = target.Get();
    if (!struck) co_return;  // gone meanwhile: nothing lands
    // The first match up the parents wins: unit, then building, then hero.
    if (auto* unit = struck->GetComponentInParent<BotController>()) {
        // A unit killed meanwhile still shows the number; it ignores the damage itself.
        ShowDamage(unit->DamageTextPlace());
        unit->GetDamage(damage);
    } else if (auto* building = struck->GetComponentInParent<CompleteBuildingController>()) {
        ShowDamage(building->DamageTextPlace());
        building->GetDamage(damage);
    } else if (auto* hero = struck->GetComponentInParent<PlayerController>()) {
        // The hero takes damage without a number from here.
        hero->GetDamage(damage);
    }
}

void WeaponController::ShowDamage(SceneObject* place) {
    // A failed spawn keeps the previous reference.
    if (TextController* text = ShowDamageText(scene(), damageTextPrefab, place, damage)) spawnedDamageText = text;
}

void WeaponController::Reflect(Reflection<WeaponController>& r) {
    r.Field("damage", &WeaponController::damage);
    r.Field("delayAttack", &WeaponController::delayAttack);
    r.Field("damageTextPrefab", &WeaponController::damageTextPrefab);
}

}  // namespace outpost
