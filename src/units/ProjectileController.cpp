#include "units/ProjectileController.h"

#include <nlohmann/json.hpp>

#include "units/TextController.h"

namespace outpost {

void ProjectileController::IncreaseDamagePlayer(int) {}
void ProjectileController::IncreaseDamageTurret(int) {}
void ProjectileController::MovingBullet() {}
void ProjectileController::OnStart() {}

void ProjectileController::Reflect(Reflection<ProjectileController>& r) {
    r.Field("_projectileCharacter", &ProjectileController::_projectileCharacter);
    r.Field("damage", &ProjectileController::damage);
    r.Field("liveTimeProjectile", &ProjectileController::liveTimeProjectile);
    r.Field("speedProjectile", &ProjectileController::speedProjectile);
    r.Field("damageTextPrefab", &ProjectileController::damageTextPrefab);
    r.Field("bulletEffectTank", &ProjectileController::bulletEffectTank);
    r.Field("explosionBullet", &ProjectileController::explosionBullet);
}

void ProjectileController::DumpState(nlohmann::json& out) const { out["projectile"] = {{"damage", damage}}; }

}  // namespace outpost
