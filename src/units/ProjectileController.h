#pragma once

#include "platform/core/Component.h"
#include "platform/scene/AssetRefs.h"
#include "platform/scene/Reflection.h"

namespace outpost {

class TextController;

// Who fired a projectile; it decides where the projectile's damage comes from.
enum class ProjectileCharacter { Bots = 0, Player = 1, Turret = 2 };

// A projectile of a unit, a turret or the hero's gun: it flies straight along its forward
// direction, damages the first unit, building or hero it touches and is gone; scenery does
// not stop it, its lifetime does. The hero's and the turrets' damage is bought with upgrades
// and kept in the store ("DamageBulletPlayer", "DamageBullet" + the template's name).
class ProjectileController : public Component {
public:
    ProjectileCharacter _projectileCharacter = ProjectileCharacter::Bots;
    int damage = 0;
    float liveTimeProjectile = 0;
    float speedProjectile = 0;
    Template damageTextPrefab;
    Ref<SceneObject> bulletEffectTank;  // left behind where the projectile was made
    Template explosionBullet;

    Ref<TextController> spawnedDamageText;

    // Damage upgrades, called on the templates; new projectiles pick the value up at start.
    void IncreaseDamagePlayer(int boost);
    void IncreaseDamageTurret(int boost);
    // One frame of flight.
    void MovingBullet();

    void OnStart() override;
    void OnFrame() override { MovingBullet(); }

    static void Reflect(Reflection<ProjectileController>& r);
    void DumpState(nlohmann::json& out) const override;

private:
    Sequence LifeTime();
    // Applies the hit on `other`; false when it is neither a unit, a building nor the hero.
    bool Hit(SceneObject& other);
};

}  // namespace outpost

OUTPOST_ENUM(outpost::ProjectileCharacter, Bots, Player, Turret)
