#include "construction/BombController.h"

#include <nlohmann/json.hpp>

#include "construction/BuildController.h"
#include "hero/MovementPlayer.h"
#include "hero/PlayerController.h"
#include "level/SaveKeys.h"
#include "platform/app/World.h"
#include "platform/core/Scene.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "units/BotController.h"

namespace outpost {

void BombController::OnEnable() {
    isDetonateBomb = false;
    hitColliders.clear();
}

void BombController::OnFrame() {
    if (isDetonateBomb) return;
    hitColliders.clear();
    PhysicsWorld* physics = scene().physics;
    if (!physics) return;
    // Bodies only: a trigger volume (a rally spot, a building's zone, another bomb) takes no
    // damage, and a unit is one body.
    physics->OverlapSphere(transform().Position(), radiusDetect, layerMaskTarget, QueryTriggers::Ignore, queryBuffer_);
    for (Collider* c : queryBuffer_) hitColliders.emplace_back(c);
}

bool BombController::IsTarget(const Collider& other) const {
    // A unit's or the hero's colliders may sit on child objects of theirs.
    const SceneObject& o = other.object();
    if (const BotController* unit = o.GetComponentInParent<BotController>()) return unit->_typeBot != _typeBot;
    return _typeBot != TypeBot::Player && o.GetComponentInParent<PlayerController>() != nullptr;
}

void BombController::OnTriggerEnter(Collider& other) {
    // Two bodies stepping in within one physics step: the bomb goes off once.
    if (isDetonateBomb || !IsTarget(other)) return;
    DetonateBomb();
}

void BombController::DetonateBomb() {
    isDetonateBomb = true;
    // The blast hits what the latest frame's check found: what came closer since is spared.
    // Damage may kill and hide what it hits, so the list is walked over a copy of Refs.
    const std::vector<Ref<Collider>> hits = hitColliders;
    for (const Ref<Collider>& hit : hits) {
        Collider* c = hit.Get();
        if (!c) continue;
        SceneObject& o = c->object();
        if (BotController* unit = o.GetComponentInParent<BotController>())
            unit->GetDamage(damage);
        else if (PlayerController* hero = o.GetComponentInParent<PlayerController>())
            hero->GetDamage(damage);
    }
    DeactivateBomb();
}

void BombController::DeactivateBomb() {
    if (explosion) scene().Instantiate(explosion, transform().Position(), Quat(1, 0, 0, 0));
    if (BuildController* site = buildController.Get()) {
        // The site reads this back the next time it is shown: to be built again, from nothing.
        Prefs& prefs = world().prefs;
        prefs.SetInt(keys::SiteState(site->object().name), 2);
        prefs.SetInt(keys::SiteResources(site->object().name), 0);
    }
    object().SetActive(false);
}

void BombController::CloseTutorialWindow() {
    if (_movementPlayer) _movementPlayer->IsCanMove(true);
    if (tutorialWindow) tutorialWindow->SetActive(false);
    if (cameraUpLayer) cameraUpLayer->SetActive(true);
}

void BombController::Reflect(Reflection<BombController>& r) {
    r.Field("_typeBot", &BombController::_typeBot);
    r.Field("damage", &BombController::damage);
    r.Field("radiusDetect", &BombController::radiusDetect);
    r.Field("layerMaskTarget", &BombController::layerMaskTarget);
    r.Field("buildController", &BombController::buildController);
    r.Field("tutorialWindow", &BombController::tutorialWindow);
    r.Field("cameraUpLayer", &BombController::cameraUpLayer);
    r.Field("_movementPlayer", &BombController::_movementPlayer);
    r.Field("explosion", &BombController::explosion);
    r.Method("DetonateBomb", &BombController::DetonateBomb);
    r.Method("CloseTutorialWindow", &BombController::CloseTutorialWindow);
}

void BombController::DumpState(nlohmann::json& out) const {
    out["bomb"] = {{"side", EnumName(_typeBot)},
                   {"isDetonateBomb", isDetonateBomb},
                   {"hitColliders", hitColliders.size()},
                   {"site", buildController ? buildController->object().name : std::string()}};
}

}  // namespace outpost
