/*
 * Flies a shot through the scene and spends it on the first unit, building or hero in its path.
 * Starting it settles the damage from stored upgrades, according to who fires, fills the mask of
 * layers it can touch and starts its lifetime. Each movement step then sweeps the stretch just
 * covered and lets the hit test pick who takes the damage. The upgrade methods write the same
 * preference keys that starting reads, so shots started later carry the new damage.
 */
#include "units/ProjectileController.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "buildings/CompleteBuildingController.h"
#include "hero/PlayerController.h"
#include "level/SaveKeys.h"
#include "platform/app/World.h"
#include "platform/core/Scene.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "units/BotController.h"
#include "units/DamageText.h"
#include "units/TextController.h"
#include "level/Saturating.h"

namespace outpost {

namespace {

// The hero's bullets deal this until the first damage upgrade is bought.
constexpr int kPlayerBulletDamage = 4;
// Explosions go up this far above the object that was hit.
const Vec3 kExplosionRise(0, 2, 0);

// The fallback depends on the key being absent, so a stored 0 is used as 0.
int StoredPlayerDamage(const Prefs& prefs) {
    return prefs.HasKey(keys::DamageBulletPlayer) ? prefs.GetInt(keys::DamageBulletPlayer) : kPlayerBulletDamage;
}

}  // namespace

void ProjectileController::OnStart() {
    const Prefs& prefs = world().prefs;
    switch (_projectileCharacter) {
        case ProjectileCharacter::Player:
            damage = StoredPlayerDamage(prefs);
            break;
        case ProjectileCharacter::Turret: {
            // Copies carry their template's name, which keys the turret upgrades.
            const std::string key = keys::BulletDamage(object().name);
            // Until an upgrade is stored under this name, the template's own damage stands.
            if (prefs.HasKey(key)) damage = prefs.GetInt(key);
            break;
        }
        case ProjectileCharacter::Bots:
            break;
    }
    // Worked out once per shot, so a later change of the object's layer has no effect on it.
    touchable_ = Touchable();
    StartSequence(LifeTime());
    // Once detached, the effect no longer follows the projectile's transform.
    if (SceneObject* effect = bulletEffectTank.Get()) effect->transform.SetParent(nullptr, true);
}

Sequence ProjectileController::LifeTime() {
    // Bounds the flight of a shot that hits nothing: at speed 50 and a lifetime of 2 s it covers
    // about 100 units.
    co_await WaitForSeconds(liveTimeProjectile);
    scene().Destroy(&object());
}

void ProjectileController::IncreaseDamagePlayer(int boost) {
    Prefs& prefs = world().prefs;
    // Builds on the stored value, not on this component's field. With nothing stored, a boost of 3
    // saves 4 + 3 = 7, and a further boost of 2 saves 9.
    damage = SaturatingAdd(StoredPlayerDamage(prefs), boost);
    prefs.SetInt(keys::DamageBulletPlayer, damage);
}

void ProjectileController::IncreaseDamageTurret(int boost) {
    Prefs& prefs = world().prefs;
    const std::string key = keys::BulletDamage(object().name);
    // The first boost starts from this component's damage, later ones from the stored total: 10
    // boosted by 5 twice gives 15, then 20.
    damage = SaturatingAdd(prefs.HasKey(key) ? prefs.GetInt(key) : damage, boost);
    prefs.SetInt(key, damage);
}

ProjectileController* ProjectileController::HoldTemplate(const Template& projectile, SceneObject& holder) {
    if (!projectile) return nullptr;
    Scene& scene = holder.scene();
    SceneObject* shelf = scene.CreateObject(projectile.Name() + " (template)", &holder);
    // Switched off before the copy goes under it, so that the copy serves as a held template and
    // not as a live shot running out its lifetime.
    shelf->SetActive(false);
    scene.Activate(*shelf);
    SceneObject* copy = scene.Instantiate(projectile, shelf);
    return copy ? copy->GetComponent<ProjectileController>() : nullptr;
}

LayerMask ProjectileController::Touchable() const {
    LayerMask mask;
    if (!scene().physics) return mask;
    const PhysicsWorld& physics = *scene().physics;
    const int own = object().layer;
    // The mask is built by shifting a 32-bit one, so layers from 32 up must stay out. Colliding
    // with layers 0 and 3 gives bits 1 + 8 = 9.
    const int layers = int(std::min<size_t>(scene().Layers().size(), 32));
    for (int layer = 0; layer < layers; ++layer)
        if (physics.LayersCollide(own, layer)) mask.bits |= 1u << layer;
    return mask;
}

void ProjectileController::MovingBullet() {
    if (isHit_) return;
    Transform& t = transform();
    const Vec3 from = t.Position();
    const Vec3 to = from + t.Forward() * (speedProjectile * scene().time.deltaTime);
    t.SetPosition(to);
    PhysicsWorld* physics = scene().physics;
    if (!physics) return;
    // The path since the last frame, not just where the projectile is now: at its speed a
    // frame's flight is longer than a soldier or a wall is thick. Scenery on the way is
    // touched and flown through; the first unit, building or hero ends the flight.
    physics->SweepSphereAll(from, to, radiusProjectile, touchable_, QueryTriggers::Ignore, hits_);
    // Taking the first receiver relies on the sweep listing hits in order along the path.
    for (const RaycastHit& hit : hits_) {
        if (!Hit(hit.collider->object())) continue;
        // A further movement call before the object is gone returns early, so one shot deals its
        // damage once.
        isHit_ = true;
        scene().Destroy(&object());
        return;
    }
}

// Searches the parents too, so a collider on a child part counts for its owner. False means
// scenery, and the flight goes on.
bool ProjectileController::Hit(SceneObject& other) {
    if (auto* unit = other.GetComponentInParent<BotController>()) {
        ShowDamage(unit->DamageTextPlace());
        ShowExplosion(unit->object());
        unit->GetDamage(damage);
        return true;
    }
    if (auto* building = other.GetComponentInParent<CompleteBuildingController>()) {
        ShowDamage(building->DamageTextPlace());
        building->GetDamage(damage);
        return true;
    }
    if (auto* hero = other.GetComponentInParent<PlayerController>()) {
        ShowExplosion(hero->object());
        hero->GetDamage(damage);
        return true;
    }
    return false;
}

void ProjectileController::ShowDamage(SceneObject* place) {
    // When no text could be shown, the previous reference is kept.
    if (TextController* text = ShowDamageText(scene(), damageTextPrefab, place, damage)) spawnedDamageText = text;
}

void ProjectileController::ShowExplosion(const SceneObject& target) {
    // Placed from the target's origin, not the point of contact: a target at height 1 gets its
    // explosion at height 3.
    if (explosionBullet) scene().Instantiate(explosionBullet, target.transform.Position() + kExplosionRise, Quat(1, 0, 0, 0));
}

void ProjectileController::Reflect(Reflection<ProjectileController>& r) {
    r.Field("_projectileCharacter", &ProjectileController::_projectileCharacter);
    r.Field("damage", &ProjectileController::damage);
    r.Field("liveTimeProjectile", &ProjectileController::liveTimeProjectile);
    r.Field("speedProjectile", &ProjectileController::speedProjectile);
    r.Field("damageTextPrefab", &ProjectileController::damageTextPrefab);
    r.Field("bulletEffectTank", &ProjectileController::bulletEffectTank);
    r.Field("explosionBullet", &ProjectileController::explosionBullet);
    r.Field("radiusProjectile", &ProjectileController::radiusProjectile);
}

void ProjectileController::DumpState(nlohmann::json& out) const { out["projectile"] = {{"damage", damage}}; }

}  // namespace outpost
