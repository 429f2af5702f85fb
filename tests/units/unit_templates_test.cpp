#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "TestWorld.h"
#include "platform/animation/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/navigation/NavAgent.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/RigidBody.h"
#include "platform/render/HealthBar.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Particles.h"
#include "platform/scene/TemplateCache.h"
#include "units/BotController.h"
#include "units/DestroyController.h"
#include "units/ProjectileController.h"
#include "units/WeaponController.h"

namespace outpost::testing {
namespace {

// The level's layers, the battle's appended in their order.
constexpr const char* kScene = R"({
  "layers": ["Default", "Ground", "Player", "Enemy", "Building", "Resource", "UI", "Drop",
             "PlayerUnit", "EnemyBuilding", "PlayerBuilding", "RallyPoint", "PlayerShot", "EnemyShot"],
  "objects": [ { "name": "Units" } ] })";

struct Kind {
    const char* name;   // file stem after the side
    bool foot;          // a foot soldier (capsule, "Die" clip) or a vehicle (box, explosion)
    bool melee;
};

constexpr Kind kKinds[] = {
    {"melee_soldier", true, true}, {"soldier", true, false},  {"sniper", true, false},
    {"rocket_scientist", true, false}, {"tank", false, false}, {"hummer", false, false},
    {"movement_turret", false, false}, {"airplane", false, false}, {"helicopter", false, false},
};

struct Side {
    const char* prefix;
    TypeBot typeBot;
    const char* layer;
    const char* shotLayer;
    std::vector<const char*> enemy;   // layerMaskEnemy
    std::vector<const char*> prefer;  // layerMaskPlayer
};

const Side kSides[] = {
    {"player", TypeBot::Player, "PlayerUnit", "PlayerShot", {"Enemy", "EnemyBuilding"}, {"Enemy"}},
    {"enemy", TypeBot::Enemy, "Enemy", "EnemyShot", {"PlayerUnit", "Player", "PlayerBuilding"}, {"PlayerUnit", "Player"}},
};

// The peak of a sound, 0 for one that is missing (it plays silent).
float Loudness(World& world, const std::string& clip) {
    float peak = 0;
    for (float s : world.audio.Clip(clip)->samples) peak = std::max(peak, std::abs(s));
    return peak;
}

// The size of the box around every mesh under `root`, in the world.
Vec3 MeshExtent(SceneObject& root) {
    Vec3 lo(1e9f), hi(-1e9f);
    std::vector<SceneObject*> open = {&root};
    while (!open.empty()) {
        SceneObject* o = open.back();
        open.pop_back();
        for (SceneObject* child : o->Children()) open.push_back(child);
        MeshRenderer* mesh = o->GetComponent<MeshRenderer>();
        if (!mesh) continue;
        // Half sizes of the primitives: capsules and cylinders stand 2 m tall, the rest fit a 1 m cube.
        const bool tall = mesh->primitive == PrimitiveType::Capsule || mesh->primitive == PrimitiveType::Cylinder;
        const Vec3 half(0.5f, tall ? 1.0f : 0.5f, 0.5f);
        const Mat4 m = mesh->ModelMatrix();
        const Vec3 centre(m[3]);
        for (int axis = 0; axis < 3; ++axis) {
            float reach = 0;
            for (int j = 0; j < 3; ++j) reach += std::abs(m[j][axis]) * half[j];
            lo[axis] = std::min(lo[axis], centre[axis] - reach);
            hi[axis] = std::max(hi[axis], centre[axis] + reach);
        }
    }
    return hi.x >= lo.x ? hi - lo : Vec3(0);
}

TEST(UnitTemplates, EveryUnitIsBuiltForTheBattle) {
    auto world = MakeWorld();
    Scene& scene = world->scene();
    scene.LoadFromString(kScene);
    auto mask = [&](const std::vector<const char*>& names) {
        LayerMask m;
        for (const char* n : names) m.bits |= LayerMask::Of(scene.LayerIndex(n)).bits;
        return m.bits;
    };
    for (const Side& side : kSides) {
        for (const Kind& kind : kKinds) {
            const std::string file = std::string("templates/units/") + side.prefix + "_" + kind.name + ".json";
            SCOPED_TRACE(file);
            SceneObject* unit = scene.Instantiate(Template{file, &world->templates.Get(file)}, scene.Find("Units"));
            ASSERT_NE(unit, nullptr);

            // The side: layer and the three masks.
            EXPECT_EQ(unit->layer, scene.LayerIndex(side.layer));
            BotController* bot = unit->GetComponent<BotController>();
            ASSERT_NE(bot, nullptr);
            EXPECT_EQ(unit->GetComponent<MeleeSoldierController>() != nullptr, kind.melee);
            EXPECT_EQ(bot->_typeBot, side.typeBot);
            EXPECT_EQ(bot->layerMaskPoint.bits, mask({"RallyPoint"}));
            EXPECT_EQ(bot->layerMaskEnemy.bits, mask(side.enemy));
            EXPECT_EQ(bot->layerMaskPlayer.bits, mask(side.prefer));

            // The numbers of the kind: all set, and a target in range is one the unit has detected.
            EXPECT_EQ(bot->_typeAttack, kind.melee ? TypeAttack::Melee : TypeAttack::Distnat);
            EXPECT_GT(bot->health, 0);
            EXPECT_GT(bot->distanceToShot, 0);
            EXPECT_LT(bot->distanceToShot, bot->radiusDetect);
            EXPECT_GT(bot->cooldownShot, 0);
            EXPECT_GT(bot->minimumAngleToAttack, 0);
            EXPECT_GT(bot->speedRotation, 0);
            EXPECT_GE(bot->spread.y, 0);
            EXPECT_EQ(bot->isUnits, kind.foot);

            // Body: kinematic, the collider of its kind on the root, an agent.
            ASSERT_NE(unit->GetComponent<RigidBody>(), nullptr);
            EXPECT_TRUE(unit->GetComponent<RigidBody>()->isKinematic);
            Collider* body = kind.foot ? static_cast<Collider*>(unit->GetComponent<CapsuleCollider>())
                                       : static_cast<Collider*>(unit->GetComponent<BoxCollider>());
            ASSERT_NE(body, nullptr);
            EXPECT_FALSE(body->isTrigger);
            EXPECT_EQ(bot->colliderObject.Get(), body);
            // Shooters aim 2 m above a unit's root: the body must be there to be hit.
            const float aim = 2.0f - body->center.y;
            const float halfHeight = kind.foot ? static_cast<CapsuleCollider*>(body)->height / 2
                                               : static_cast<BoxCollider*>(body)->size.y / 2;
            EXPECT_LE(std::abs(aim), halfHeight) << "the aim point is off the body";
            EXPECT_EQ(bot->_navMeshAgent.Get(), unit->GetComponent<NavAgent>());
            ASSERT_NE(bot->_navMeshAgent.Get(), nullptr);
            EXPECT_GT(bot->_navMeshAgent->speed, 0);

            // The animator: "State" drives the four clips; every curve drives an object of the unit and
            // every event finds its component where the animator calls it.
            EXPECT_TRUE(bot->isUseAnimator);
            Animator* animator = bot->_animator.Get();
            ASSERT_NE(animator, nullptr);
            EXPECT_EQ(animator->parameters.count("State"), 1u);
            ASSERT_FALSE(animator->layers.empty());
            const AnimatorLayer& states = animator->layers[0];
            EXPECT_EQ(states.parameter, "State");
            const std::pair<int, const char*> wanted[] = {{0, "idle"}, {1, "run"}, {2, "attack"}, {4, "die"}};
            for (const auto& [value, clip] : wanted) {
                ASSERT_EQ(states.states.count(value), 1u) << "state " << value;
                EXPECT_EQ(states.states.at(value), clip);
                EXPECT_EQ(animator->clips.count(clip), 1u) << clip;
            }
            std::vector<std::string> soundEvents;  // "clip:method" of the movement sound's events
            for (const auto& [name, clip] : animator->clips) {
                for (const AnimationCurve& c : clip.curves)
                    EXPECT_NE(c.path.empty() ? &animator->object() : animator->object().Find(c.path), nullptr)
                        << name << " drives '" << c.path << "'";
                for (const AnimationEvent& e : clip.events) {
                    EXPECT_NE(world->types.FindOn(animator->object(), e.component), nullptr)
                        << name << " calls " << e.component << "." << e.method << " where there is none";
                    if (e.method == "SoundPlayStepTurret" || e.method == "StopSoundStep")
                        soundEvents.push_back(name + ":" + e.method);
                }
            }

            // What the unit shows and hides; its sounds are there and not silent.
            EXPECT_NE(bot->damageTextPlace.Get(), nullptr);
            EXPECT_NE(bot->healthBar.Get(), nullptr);
            ASSERT_NE(bot->model.Get(), nullptr);
            EXPECT_NE(bot->model.Get(), unit);
            ASSERT_NE(bot->audioSource.Get(), nullptr);
            EXPECT_GT(Loudness(*world, bot->audioSource->clip.name), 0.05f) << bot->audioSource->clip.name;
            if (kind.foot) {
                EXPECT_FALSE(bot->particleExplosion);
                EXPECT_EQ(bot->audioSourceStepTurret.Get(), nullptr);
                EXPECT_TRUE(soundEvents.empty());
                // A fallen soldier stays in sight: what the death hides is not the body the "die" clip moves.
                EXPECT_NE(bot->model.Get(), unit->Find("Model"));
            } else {
                ASSERT_TRUE(bot->particleExplosion);
                SceneObject* blast = scene.Instantiate(bot->particleExplosion, scene.Find("Units"));
                ASSERT_NE(blast, nullptr);
                EXPECT_NE(blast->GetComponentInChildren<ParticleBurst>(), nullptr);
                ASSERT_NE(blast->GetComponent<DestroyController>(), nullptr);
                ASSERT_NE(blast->GetComponent<DestroyController>()->audioSourceExplosion.Get(), nullptr);
                EXPECT_GT(Loudness(*world, blast->GetComponent<DestroyController>()->audioSourceExplosion->clip.name), 0.05f);
                scene.DestroyImmediate(blast);
                ASSERT_NE(bot->audioSourceStepTurret.Get(), nullptr);
                EXPECT_GT(Loudness(*world, bot->audioSourceStepTurret->clip.name), 0.05f);
                std::sort(soundEvents.begin(), soundEvents.end());
                const std::vector<std::string> expected = {"attack:StopSoundStep", "die:StopSoundStep",
                                                           "idle:StopSoundStep", "run:SoundPlayStepTurret"};
                EXPECT_EQ(soundEvents, expected);
                EXPECT_EQ(bot->model.Get(), unit->Find("Model"));
            }

            if (kind.melee) {
                EXPECT_FALSE(bot->projectilePrefab);
                ASSERT_NE(bot->_weaponController.Get(), nullptr);
                EXPECT_GT(bot->_weaponController->damage, 0);
                EXPECT_GT(bot->_weaponController->delayAttack, 0);
                EXPECT_LT(bot->_weaponController->delayAttack, bot->cooldownShot);
                EXPECT_TRUE(bot->_weaponController->damageTextPrefab);
            } else {
                EXPECT_EQ(bot->_weaponController.Get(), nullptr);
                EXPECT_NE(bot->placeSpawnProjectile.Get(), nullptr);
                ASSERT_TRUE(bot->projectilePrefab);
                SceneObject* shot = scene.Instantiate(bot->projectilePrefab, scene.Find("Units"));
                ASSERT_NE(shot, nullptr);
                EXPECT_EQ(shot->layer, scene.LayerIndex(side.shotLayer));
                ProjectileController* p = shot->GetComponent<ProjectileController>();
                ASSERT_NE(p, nullptr);
                EXPECT_EQ(p->_projectileCharacter, ProjectileCharacter::Bots);
                EXPECT_GT(p->damage, 0);
                // It reaches every target the unit shoots at.
                EXPECT_GE(p->speedProjectile * p->liveTimeProjectile, bot->distanceToShot);
                EXPECT_TRUE(p->damageTextPrefab);
                // What a round leaves behind goes by itself: its hit effect, and the flash left at the muzzle.
                if (p->explosionBullet) {
                    SceneObject* hit = scene.Instantiate(p->explosionBullet, scene.Find("Units"));
                    ASSERT_NE(hit, nullptr);
                    EXPECT_NE(hit->GetComponentInChildren<ParticleBurst>(), nullptr);
                    EXPECT_NE(hit->GetComponent<DestroyController>(), nullptr);
                    scene.DestroyImmediate(hit);
                }
                if (SceneObject* flash = p->bulletEffectTank.Get()) {
                    EXPECT_NE(flash->GetComponentInChildren<ParticleBurst>(), nullptr);
                    EXPECT_NE(flash->GetComponent<DestroyController>(), nullptr);
                }
                // It shows, and it lies along its flight (z), not across it.
                const Vec3 extent = MeshExtent(*shot);
                EXPECT_GT(extent.z, std::max(extent.x, extent.y)) << bot->projectilePrefab.path;
                scene.DestroyImmediate(shot);
            }
            scene.DestroyImmediate(unit);
        }
    }
}

}  // namespace
}  // namespace outpost::testing
