#include "units/BotController.h"

#include <nlohmann/json.hpp>

#include "buildings/BarracksController.h"
#include "level/WaveController.h"
#include "platform/animation/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/navigation/NavAgent.h"
#include "platform/physics/Collider.h"
#include "platform/render/HealthBar.h"
#include "units/WeaponController.h"

namespace outpost {

void BotController::SetParametrs(BarracksController* barracks, SceneObject* playerHeadquarters,
                                 SceneObject* enemyHeadquarters, SceneObject* marchPoint,
                                 WaveController* waveController) {
    _barracksController = barracks;
    mainBuildPlayer = playerHeadquarters;
    mainBuildEnemy = enemyHeadquarters;
    mainBuildAttack = marchPoint;
    _waveController = waveController;
}

void BotController::SetIndividualParametrs(TypeBarracks, bool, bool, bool, Component*) {}
void BotController::SetPointBase(SceneObject* point) { pointBase = point; }
void BotController::MoveToPointBase() {}
void BotController::MoveToBase() {}
void BotController::DieInstantly() {}
void BotController::TeleportOnPointBase() {}
void BotController::DefendMainBuild() {}
void BotController::GetDamage(int) {}
void BotController::PlaySound() {}
void BotController::SoundPlayStepTurret() {}
void BotController::StopSoundStep() {}
void BotController::OnStart() {}
void BotController::OnTriggerStay(Collider&) {}
void BotController::OnTriggerExit(Collider&) {}
void BotController::SetAnimation(StateAnim) {}

void BotController::Reflect(Reflection<BotController>& r) {
    r.Field("_typeBot", &BotController::_typeBot);
    r.Field("_typeAttack", &BotController::_typeAttack);
    r.Field("health", &BotController::health);
    r.Field("radiusDetect", &BotController::radiusDetect);
    r.Field("layerMaskPoint", &BotController::layerMaskPoint);
    r.Field("layerMaskEnemy", &BotController::layerMaskEnemy);
    r.Field("layerMaskPlayer", &BotController::layerMaskPlayer);
    r.Field("_navMeshAgent", &BotController::_navMeshAgent);
    r.Field("spread", &BotController::spread);
    r.Field("minimumAngleToAttack", &BotController::minimumAngleToAttack);
    r.Field("speedRotation", &BotController::speedRotation);
    r.Field("cooldownShot", &BotController::cooldownShot);
    r.Field("distanceToShot", &BotController::distanceToShot);
    r.Field("placeSpawnProjectile", &BotController::placeSpawnProjectile);
    r.Field("projectilePrefab", &BotController::projectilePrefab);
    r.Field("_weaponController", &BotController::_weaponController);
    r.Field("isUseAnimator", &BotController::isUseAnimator);
    r.Field("_animator", &BotController::_animator);
    r.Field("damageTextPlace", &BotController::damageTextPlace);
    r.Field("healthBar", &BotController::healthBar);
    r.Field("isUnits", &BotController::isUnits);
    r.Field("particleExplosion", &BotController::particleExplosion);
    r.Field("model", &BotController::model);
    r.Field("colliderObject", &BotController::colliderObject);
    r.Field("audioSource", &BotController::audioSource);
    r.Field("audioSourceStepTurret", &BotController::audioSourceStepTurret);
    r.Method("PlaySound", &BotController::PlaySound);
    r.Method("SoundPlayStepTurret", &BotController::SoundPlayStepTurret);
    r.Method("StopSoundStep", &BotController::StopSoundStep);
}

void BotController::DumpState(nlohmann::json& out) const {
    out["unit"] = {{"side", _typeBot == TypeBot::Player ? "Player" : "Enemy"}, {"health", health}, {"isDie", isDie}};
}

}  // namespace outpost
