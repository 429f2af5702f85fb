#pragma once

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/LayerMask.h"
#include "platform/physics/Collision.h"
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

    // The radius of the sphere the projectile sweeps along its path each frame.
    float radiusProjectile = 0.1f;

    Ref<TextController> spawnedDamageText;

    // Damage upgrades, called on the templates; new projectiles pick the value up at start.
    // A template is a file, not an object, so its holder (the armoury, a turret) calls them on
    // its template object (HoldTemplate): a copy kept out of play that carries the template's
    // name, hence its key, and the template's damage, which the upgrade sets.
    void IncreaseDamagePlayer(int boost);
    void IncreaseDamageTurret(int boost);
    // A copy of `projectile` under an inactive child of `holder`: none of its hooks run, it
    // never flies. Null when the template is empty or not a projectile's.
    static ProjectileController* HoldTemplate(const Template& projectile, SceneObject& holder);
    // One frame of flight: along the forward direction by `speedProjectile` x frame time; the
    // path is swept, so nothing is passed through however fast the projectile or short the frame.
    void MovingBullet();

    void OnStart() override;
    void OnFrame() override { MovingBullet(); }

    static void Reflect(Reflection<ProjectileController>& r);
    void DumpState(nlohmann::json& out) const override;

private:
    Sequence LifeTime();
    // Applies the hit on `other`; false when it is neither a unit, a building nor the hero.
    bool Hit(SceneObject& other);
    void ShowDamage(SceneObject* place);
    void ShowExplosion(const SceneObject& target);
    // The layers this projectile's layer meets in the scene's layer matrix.
    LayerMask Touchable() const;

    bool isHit_ = false;
    LayerMask touchable_;  // the layers this projectile's layer meets, read once at start
    std::vector<RaycastHit> hits_;  // this frame's sweep, reused
};

}  // namespace outpost

OUTPOST_ENUM(outpost::ProjectileCharacter, Bots, Player, Turret)
