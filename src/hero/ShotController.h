#pragma once

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/LayerMask.h"
#include "platform/core/MathTypes.h"
#include "platform/scene/AssetRefs.h"
#include "platform/scene/Reflection.h"

namespace outpost {

class Animator;
class AudioSource;
class Collider;
class MovementPlayer;
class PlayerController;

// The hero's automatic gun. It sits on the gun's trigger volume: while an enemy unit or building
// stays inside, it fires `projectilePrefab` once per `cooldownShot`, switching the hero to
// fighting mode. Each frame it also searches the detection sphere, and while the hero stands
// and an enemy is engaged it turns the hero to the nearest one and marks it.
class ShotController : public Component {
public:
    // --- set by the scene ---
    Vec3 spread{0};  // degrees: x scatters the pitch, y the yaw; z is not read
    float speedRotation = 0;
    float radiusDetect = 0;
    float cooldownShot = 0;
    Ref<SceneObject> hitCollidersPosition;  // centre of the detection sphere
    LayerMask layerMaskEnemy;
    Ref<SceneObject> placeSpawnProjectile;  // the muzzle
    Template projectilePrefab;
    Ref<SceneObject> regionTarget;        // the marker on the current target
    Ref<MovementPlayer> _movementPlayer;  // also the body that is turned
    Ref<PlayerController> _playerController;
    Ref<Animator> _animator;
    Ref<AudioSource> audioSourceShot;

    // --- run time ---
    bool isCanShot = true;
    bool isHaveEnemy = false;
    float distance = 0, currentDistance = 0;
    std::vector<Ref<Collider>> hitColliders;
    Ref<Collider> nearestCollider;

    bool IsCanShot() const { return isCanShot; }
    void IsCanShot(bool value) { isCanShot = value; }
    bool IsHaveEnemy() const { return isHaveEnemy; }

    void Shoot();

    void OnFrame() override;
    void OnTriggerStay(Collider& other) override;

    static void Reflect(Reflection<ShotController>& r);
    void DumpState(nlohmann::json& out) const override;

private:
    void Detect();
    void Aim();
    void HideTarget();
    void SpawnProjectile();
    Sequence Cooldown();

    std::vector<Collider*> queryBuffer_;
};

}  // namespace outpost
