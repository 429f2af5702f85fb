/*
 * Deals the exoskeleton's area blow. Detect refreshes the list of colliders in the sphere every
 * frame, and contact with a unit or building in the trigger volume calls Attack, which hits what
 * the list holds. Despite its name, isCantAttack is true when a blow may be struck. Attack lowers
 * it, and it stays down until AttackExoskeletonHelper::StartAttack or a new enable raises it.
 */
#include "hero/AttackExosceleton.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "buildings/CompleteBuildingController.h"
#include "hero/ExoskeletonLogic.h"
#include "platform/app/World.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/Scene.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "presentation/FeedbackRules.h"
#include "units/BotController.h"
#include "units/DamageText.h"

namespace outpost {

void AttackExosceleton::Detect() {
    // Cleared before the physics check, so without a physics world the list is empty rather than
    // stale.
    hitColliders.clear();
    PhysicsWorld* physics = scene().physics;
    if (!physics) return;
    const SceneObject* centre = positionCheckColliders.Get();
    const Vec3 at = centre ? centre->transform.Position() : transform().Position();
    // Bodies only: a building's interaction zone is not the building.
    physics->OverlapSphere(at, radiusDetect, layerMaskEnemy, QueryTriggers::Ignore, queryBuffer_);
    for (Collider* c : queryBuffer_) hitColliders.emplace_back(c);
}

void AttackExosceleton::OnTriggerStay(Collider& other) {
    const SceneObject& o = other.object();
    // The contact only triggers the blow; who gets hurt is decided by the sphere's list, not by
    // this collider.
    if (o.GetComponentInParent<BotController>() || o.GetComponentInParent<CompleteBuildingController>()) Attack();
}

void AttackExosceleton::Attack() {
    // The trigger reports on while the contact lasts, so this check limits it to one blow per
    // swing.
    if (!isCantAttack) return;
    isCantAttack = false;
    isEndAttack = false;
    if (ExoskeletonLogic* body = _exoskeletonLogic.Get()) body->ChangeAnimationUp(StateAnimExosceleton::Attack);
    PlayIfSoundEnabled(world().prefs, audioSourceAttack.Get());
    // One blow for each enemy, however many of its colliders the sphere found.
    std::vector<const Component*> struck;
    const auto firstBlow = [&struck](const Component* target) {
        if (std::find(struck.begin(), struck.end(), target) != struck.end()) return false;
        struck.push_back(target);
        return true;
    };
    // Works on a copy, so the loop holds even if GetDamage leads to a change of hitColliders. A
    // collider destroyed along the way is skipped by the null check.
    const std::vector<Ref<Collider>> found = hitColliders;
    for (const Ref<Collider>& ref : found) {
        const Collider* collider = ref.Get();
        if (!collider) continue;
        const SceneObject& o = collider->object();
        if (BotController* unit = o.GetComponentInParent<BotController>()) {
            // A unit with three colliders in the sphere and a damage of 10 loses 10, not 30.
            if (!firstBlow(unit)) continue;
            // The text is placed before the damage is dealt, while the target is sure to be there.
            ShowDamage(unit->DamageTextPlace());
            unit->GetDamage(damage);
        } else if (CompleteBuildingController* building = o.GetComponentInParent<CompleteBuildingController>()) {
            if (!firstBlow(building)) continue;
            ShowDamage(building->DamageTextPlace());
            building->GetDamage(damage);
        }
    }
}

void AttackExosceleton::ShowDamage(SceneObject* place) {
    // Holds only the latest text: a blow on three enemies leaves the third one's here.
    if (TextController* text = ShowDamageText(scene(), damageTextPrefab, place, damage)) spawnedDamageText = text;
}

void AttackExosceleton::Reflect(Reflection<AttackExosceleton>& r) {
    r.Field("radiusDetect", &AttackExosceleton::radiusDetect);
    r.Field("damage", &AttackExosceleton::damage);
    r.Field("layerMaskEnemy", &AttackExosceleton::layerMaskEnemy);
    r.Field("positionCheckColliders", &AttackExosceleton::positionCheckColliders);
    r.Field("damageTextPrefab", &AttackExosceleton::damageTextPrefab);
    r.Field("_exoskeletonLogic", &AttackExosceleton::_exoskeletonLogic);
    r.Field("audioSourceAttack", &AttackExosceleton::audioSourceAttack);
}

void AttackExosceleton::DumpState(nlohmann::json& out) const {
    out["exoskeletonAttack"] = {
        {"isCantAttack", isCantAttack}, {"isEndAttack", isEndAttack}, {"detected", hitColliders.size()}};
}

}  // namespace outpost
