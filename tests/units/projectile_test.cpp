/*
 * Shots and melee strikes are sent at stand-still targets, and the tests read back what damage
 * arrived, when, and with what number or explosion. The recording receivers keep the amounts in a
 * list instead of losing health, while the hero and one plain soldier use their real health. Every
 * test starts from a fresh world on a temporary store, and a second Start() within a test plays
 * the game being run again on the same stored upgrades. References taken from a world end with it,
 * so they have to be fetched again after Start().
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestWorld.h"
#include "buildings/CompleteBuildingController.h"
#include "hero/PlayerController.h"
#include "platform/scene/TemplateCache.h"
#include "units/BotController.h"
#include "units/ProjectileController.h"
#include "units/TextController.h"
#include "units/WeaponController.h"

namespace outpost::testing {
namespace {

// 64 steps make exactly one second, so a delay of 0.5 s ends on step 32 and not on a neighbour
// through rounding.
constexpr float kDt = 1.0f / 64;  // exact in binary

// Receivers that write down what reaches them.
class RecordingBot : public BotController {
public:
    // Amounts in order of arrival. The override does not call the base class, so the receiver
    // loses no health and can be hit again and again.
    std::vector<int> taken;
    void GetDamage(int amount) override { taken.push_back(amount); }
    // Naming the base brings in its fields, which lets the scene text set damageTextPlace and
    // _typeBot on this type.
    static void Reflect(Reflection<RecordingBot>& r) { r.Base<BotController>(); }
};

class RecordingBuilding : public CompleteBuildingController {
public:
    // Kept in the same way as for the soldier: one entry for each hit, with the building's own
    // health untouched.
    std::vector<int> taken;
    void GetDamage(int amount) override { taken.push_back(amount); }
    static void Reflect(Reflection<RecordingBuilding>& r) { r.Base<CompleteBuildingController>(); }
};

// The battle's layers and what the two sides' shots meet; an enemy soldier 0.3 m thick, an
// enemy building, the hero, a rock of scenery and a player soldier.
const char* kBattleScene = R"({
  "layers": ["Default", "Ground", "Player", "Enemy", "Building", "Resource", "UI", "Drop",
             "PlayerUnit", "EnemyBuilding", "PlayerBuilding", "RallyPoint", "PlayerShot", "EnemyShot"],
  "layerCollisions": {
    "PlayerShot": ["Enemy", "EnemyBuilding", "Default", "Ground"],
    "EnemyShot": ["PlayerUnit", "Player", "PlayerBuilding", "Default", "Ground"] },
  "objects": [
    { "name": "Enemy", "layer": "Enemy", "position": [0, 0, 10], "components": [
        { "type": "RigidBody", "isKinematic": true },
        { "type": "BoxCollider", "size": [1, 2, 0.3], "center": [0, 1, 0] },
        { "type": "RecordingBot", "damageTextPlace": { "ref": "Enemy/TextPlace" } } ],
      "children": [ { "name": "TextPlace", "position": [0, 2.5, 0] } ] },
    { "name": "Ally", "layer": "PlayerUnit", "position": [0, 0, 5], "components": [
        { "type": "RigidBody", "isKinematic": true },
        { "type": "BoxCollider", "size": [1, 2, 1], "center": [0, 1, 0] },
        { "type": "RecordingBot", "_typeBot": "Player" } ] },
    { "name": "Depot", "layer": "EnemyBuilding", "position": [20, 0, 10], "components": [
        { "type": "RecordingBuilding", "_typeBuildings": "Enemy", "damageTextPlace": { "ref": "Depot/TextPlace" } } ],
      "children": [
        { "name": "TextPlace", "position": [0, 5, 0] },
        { "name": "Walls", "layer": "EnemyBuilding", "components": [
            { "type": "BoxCollider", "size": [4, 4, 4], "center": [0, 2, 0] } ] } ] },
    { "name": "Hero", "layer": "Player", "position": [40, 0, 10], "components": [
        { "type": "RigidBody", "isKinematic": true },
        { "type": "CapsuleCollider", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0] },
        { "type": "PlayerController", "health": 100 } ] },
    { "name": "Rock", "position": [0, 1, 3], "components": [ { "type": "BoxCollider", "size": [2, 2, 0.5] } ] },
    { "name": "Fallen", "layer": "Enemy", "position": [-20, 0, 10], "components": [
        { "type": "BotController", "health": 10, "damageTextPlace": { "ref": "Fallen/TextPlace" } } ],
      "children": [ { "name": "TextPlace", "position": [0, 2.5, 0] } ] }
  ] })";

// Builds the template text by joining strings, so the names must not contain quotes or
// backslashes. The lifetime is fixed at 3 s. With feedback off, the number and explosion templates
// are left out altogether, which gives a projectile that has nothing to show on a hit.
std::string Bullet(const std::string& name, const std::string& character, const std::string& layer, int damage,
                   float speed, bool feedback = true) {
    return R"({ "name": ")" + name + R"(", "layer": ")" + layer + R"(", "components": [
        { "type": "ProjectileController", "_projectileCharacter": ")" + character + R"(", "damage": )" +
           std::to_string(damage) + R"(, "liveTimeProjectile": 3, "speedProjectile": )" + std::to_string(speed) +
           (feedback ? R"(, "damageTextPrefab": "templates/floating_text.json", "explosionBullet": "test/boom.json")"
                     : "") +
           " } ] }";
}

class Projectiles : public ::testing::Test {
protected:
    void SetUp() override { Start(); }
    // A new run of the game on the same store file.
    void Start() {
        // The old world is dropped first. Assigning over it directly would build the new one while
        // the old one still held the same store file.
        world.reset();
        world = MakeWorld(store / "prefs.db");
        // The battle scene names both recording types, so they have to be known before the scene
        // text is loaded.
        world->types.Register<RecordingBot>("RecordingBot");
        world->types.Register<RecordingBuilding>("RecordingBuilding");
        world->templates.Put("test/boom.json", R"({ "name": "Boom" })");
        // The template's damage of 1 differs from the 4 that the first hero hit deals, which shows
        // that a hero bullet does not use its template's value.
        world->templates.Put("test/hero_bullet.json", Bullet("HeroBullet", "Player", "PlayerShot", 1, 30));
        world->templates.Put("test/unit_bullet.json", Bullet("UnitBullet", "Bots", "PlayerShot", 3, 30));
        world->templates.Put("test/enemy_bullet.json", Bullet("EnemyBullet", "Bots", "EnemyShot", 5, 30));
        world->templates.Put("test/turret_bullet.json", Bullet("TurretBullet", "Turret", "PlayerShot", 7, 30));
        world->templates.Put("test/cannon_bullet.json", Bullet("CannonBullet", "Turret", "PlayerShot", 9, 30));
        world->templates.Put("test/plain_bullet.json", Bullet("PlainBullet", "Bots", "PlayerShot", 2, 30, false));
        world->templates.Put("test/fast_bullet.json", Bullet("FastBullet", "Bots", "PlayerShot", 2, 60));
        scene().LoadFromString(kBattleScene);
        Step(scene(), 1, kDt);
    }
    Scene& scene() { return world->scene(); }
    Template Load(const std::string& path) { return Template{path, &world->templates.Get(path)}; }
    template <class T>
    T& On(const char* path) {
        return *scene().Find(path)->GetComponent<T>();
    }
    // A projectile made 4 m in front of `target`, flying at it along +z (or -z).
    Ref<SceneObject> Fire(const std::string& tmpl, const char* target, float height = 1, float side = -4) {
        // With the default side of -4 the enemy at z 10 is shot at from z 6 with yaw 0. At 30 m/s
        // a step covers about 0.47 m, so the front face at 9.85 is reached in about nine steps,
        // well within the 20 that most tests allow. A side of zero or more turns the shot round to
        // fly along -z.
        const Vec3 at = scene().Find(target)->transform.Position() + Vec3(0, height, side);
        const Quat facing = QuatFromEuler({0, side < 0 ? 0.0f : 180.0f, 0});
        return Ref<SceneObject>(scene().Instantiate(Load(tmpl), at, facing));
    }
    // The damage of a hero bullet, as the enemy soldier takes it.
    int HeroBulletDamage() {
        auto& enemy = On<RecordingBot>("Enemy");
        // Earlier hits are cleared so that the size check below speaks of this one shot.
        enemy.taken.clear();
        Fire("test/hero_bullet.json", "Enemy");
        Step(scene(), 20, kDt);
        // No hit and several hits both come back as -1, which matches no expected damage.
        return enemy.taken.size() == 1 ? enemy.taken[0] : -1;
    }
    size_t Count(const char* name) {
        size_t n = 0;
        // A destroyed object may still be listed among the roots, so it is left out of the count.
        for (SceneObject* root : scene().Roots()) n += root->name == name && !root->IsDestroyed();
        return n;
    }
    // Members are destroyed in reverse order, so the world lets go of the store file before its
    // directory is removed.
    TempDir store;
    std::unique_ptr<World> world;
};

TEST_F(Projectiles, HeroDamageUpgradesAreKeptAcrossRuns) {
    // Each pass is one run of the game: the hit shows 4, the upgrade stores 6, and the next run
    // hits with 6, then 8.
    for (int expected : {4, 6, 8}) {
        EXPECT_EQ(HeroBulletDamage(), expected);
        // The third run has nothing left to prove but its hit, so it ends before another upgrade.
        if (expected == 8) break;
        // The armoury holds the hero's bullet template and raises it by 2.
        SceneObject* armoury = scene().CreateObject("Armoury");
        scene().Activate(*armoury);
        ProjectileController* bullet = ProjectileController::HoldTemplate(Load("test/hero_bullet.json"), *armoury);
        ASSERT_NE(bullet, nullptr);
        bullet->IncreaseDamagePlayer(2);
        EXPECT_EQ(bullet->damage, expected + 2);
        // The upgrade must reach the store as well as the held copy, since the next run gets its
        // damage from the store alone.
        EXPECT_EQ(world->prefs.GetInt("DamageBulletPlayer"), expected + 2);
        // Held out of play: it neither flies nor goes at the end of its lifetime.
        Step(scene(), 4 * 64, kDt);
        // 4 s is longer than the lifetime of 3 s, so reading the bullet here also shows that it
        // still exists.
        EXPECT_EQ(bullet->transform().Position(), Vec3(0));
        Start();
    }
}

TEST_F(Projectiles, TurretDamageIsKeptPerTemplateName) {
    auto& enemy = On<RecordingBot>("Enemy");
    Fire("test/turret_bullet.json", "Enemy");
    Step(scene(), 20, kDt);
    EXPECT_EQ(enemy.taken, (std::vector<int>{7}));  // nothing stored: the template's damage

    SceneObject* turret = scene().CreateObject("Turret");
    scene().Activate(*turret);
    ProjectileController* held = ProjectileController::HoldTemplate(Load("test/turret_bullet.json"), *turret);
    ASSERT_NE(held, nullptr);
    // Two raises on the same held copy must add up: 7 becomes 10, then 13.
    held->IncreaseDamageTurret(3);
    held->IncreaseDamageTurret(3);
    // The key ends in the template's object name, TurretBullet, and not in its path. This keeps
    // the cannon's damage apart, although both are of the Turret kind.
    EXPECT_EQ(world->prefs.GetInt("DamageBulletTurretBullet"), 13);
    EXPECT_FALSE(world->prefs.HasKey("DamageBulletCannonBullet"));
    Step(scene(), 1, kDt);
    Start();
    // Start() has replaced the world, so the reference taken at the top is dead and the soldier is
    // looked up again.
    auto& again = On<RecordingBot>("Enemy");
    Fire("test/turret_bullet.json", "Enemy");
    Step(scene(), 20, kDt);
    // Fired after the first shot has landed, so the order of the two amounts is fixed: the stored
    // 13, then the cannon's own 9.
    Fire("test/cannon_bullet.json", "Enemy");
    Step(scene(), 20, kDt);
    EXPECT_EQ(again.taken, (std::vector<int>{13, 9}));
}

TEST_F(Projectiles, AProjectileMadeTouchingItsTargetDealsTheUpgradedDamageAtItsFirstStep) {
    // 6 is neither the template's 1 nor the 4 dealt with nothing stored, so a hit that came before
    // the stored value was applied would show a different number.
    world->prefs.SetInt("DamageBulletPlayer", 6);
    auto& enemy = On<RecordingBot>("Enemy");
    Fire("test/hero_bullet.json", "Enemy", 1, 0);  // inside the soldier
    Step(scene(), 1, kDt);
    EXPECT_EQ(enemy.taken, (std::vector<int>{6}));
}

TEST_F(Projectiles, AFastProjectileAtThirtyFramesASecondDoesNotPassThroughAThinSoldier) {
    // 60 m/s at 1/30 s is 2 m a frame; the soldier is 0.3 m thick and no frame ends in it.
    auto& enemy = On<RecordingBot>("Enemy");
    // The start is at z 0.9, and the steps of 2 m give 2.9, 4.9, 6.9, 8.9 and 10.9. The soldier
    // fills 9.85 to 10.15, so the hit has to be found along the path between two frames.
    Ref<SceneObject> shot = Fire("test/fast_bullet.json", "Enemy", 1, -9.1f);
    for (int frame = 0; frame < 6; ++frame) {
        scene().Frame(1.0f / 30);
        if (shot) {
            // Guards the set-up: if a frame did end inside the soldier, a plain overlap test would
            // be enough and the case would prove nothing.
            EXPECT_GT(std::abs(shot->transform.Position().z - 10), 0.25f);
        }
    }
    EXPECT_EQ(enemy.taken, (std::vector<int>{2}));
    EXPECT_FALSE(shot);
}

TEST_F(Projectiles, SceneryIsFlownThroughAndOnlyTheLifetimeEndsAMiss) {
    // Past the rock into the soldier behind it.
    auto& enemy = On<RecordingBot>("Enemy");
    // The rock's origin is already at y 1, so no height is added. The flight starts at z 0, and 30
    // steps cover about 14 m, enough for the soldier at z 10.
    Fire("test/unit_bullet.json", "Rock", 0, -3);
    Step(scene(), 30, kDt);
    EXPECT_EQ(enemy.taken, (std::vector<int>{3}));
    // Through the rock, and the player's own soldier is not on a player shot's layers: nothing
    // stops it until its lifetime of 3 s is over.
    Ref<SceneObject> miss = Fire("test/unit_bullet.json", "Ally", 1, 4);
    Step(scene(), 3 * 64, kDt);  // its first frame, then 3 s less one frame
    EXPECT_TRUE(miss);
    // From z 9 along -z at 30 m/s it should be near -80 by now, so a shot held up by the rock or
    // the ally would fail here.
    EXPECT_LT(miss->transform.Position().z, -30);
    Step(scene(), 1, kDt);
    EXPECT_FALSE(miss);
    EXPECT_TRUE(On<RecordingBot>("Ally").taken.empty());
    EXPECT_EQ(enemy.taken.size(), 1u);
}

// One kind of target with what a hit on it should show. The name becomes part of the test's name,
// so it may hold letters, digits and underscores but no spaces.
struct FeedbackCase {
    const char* name;
    const char* bullet;
    const char* target;
    bool text;
    bool explosion;
};

class HitFeedback : public Projectiles, public ::testing::WithParamInterface<FeedbackCase> {};

TEST_P(HitFeedback, ShowsWhatTheTargetKindCallsFor) {
    const FeedbackCase& c = GetParam();
    Ref<SceneObject> shot = Fire(c.bullet, c.target);
    // Read before stepping, because the hit destroys the projectile.
    const int damage = shot->GetComponent<ProjectileController>()->damage;
    Step(scene(), 20, kDt);
    EXPECT_FALSE(shot);
    SceneObject* target = scene().Find(c.target);
    const std::vector<TextController*> texts = scene().FindAll<TextController>();
    // Asserted, not just expected, since the checks below index the first text.
    ASSERT_EQ(texts.size(), c.text ? 1u : 0u);
    if (c.text) {
        EXPECT_EQ(texts[0]->textChange->text, "-" + std::to_string(damage));
        // The number appears at the place marked by the target's child object, not at the point of
        // impact.
        const Vec3 spot = target->Find("TextPlace")->transform.Position();
        EXPECT_NEAR(glm::distance(texts[0]->transform().Position(), spot), 0, 1e-4f);
    }
    ASSERT_EQ(Count("Boom"), c.explosion ? 1u : 0u);
    if (c.explosion) {
        SceneObject* boom = nullptr;
        for (SceneObject* root : scene().Roots())
            if (root->name == "Boom") boom = root;
        // The explosion is placed 2 m above the target's origin, whatever height the shot came in
        // at.
        EXPECT_NEAR(glm::distance(boom->transform.Position(), target->transform.Position() + Vec3(0, 2, 0)), 0, 1e-4f);
        EXPECT_EQ(boom->transform.Rotation(), Quat(1, 0, 0, 0));
    }
    // The component decides where to look for the damage. The hero carries neither recorder, so
    // its health is read instead: 100 less 5 leaves 95.
    if (auto* unit = target->GetComponent<RecordingBot>()) {
        EXPECT_EQ(unit->taken, (std::vector<int>{damage}));
    } else if (auto* building = target->GetComponent<RecordingBuilding>()) {
        EXPECT_EQ(building->taken, (std::vector<int>{damage}));
    } else {
        EXPECT_EQ(target->GetComponent<PlayerController>()->healthPoints, 100 - damage);
    }
}

// The cases separate the two effects: a building shows the number without an explosion, the hero
// and the player's soldier get the explosion without a number, and a projectile without templates
// shows neither though its damage still arrives.
INSTANTIATE_TEST_SUITE_P(
    Targets, HitFeedback,
    ::testing::Values(FeedbackCase{"Unit", "test/unit_bullet.json", "Enemy", true, true},
                      FeedbackCase{"Building", "test/unit_bullet.json", "Depot", true, false},
                      FeedbackCase{"Hero", "test/enemy_bullet.json", "Hero", false, true},
                      FeedbackCase{"UnitWithoutTemplates", "test/plain_bullet.json", "Enemy", false, false},
                      FeedbackCase{"PlayerUnitByAnEnemyShot", "test/enemy_bullet.json", "Ally", false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// --- melee ------------------------------------------------------------------------------------

class Melee : public Projectiles {
protected:
    // Fields are filled in before the object is activated. A delay of 0.5 s is 32 steps, and 11 is
    // unlike any bullet's damage in this scene.
    WeaponController& Weapon() {
        SceneObject* o = scene().CreateObject("Weapon");
        auto* w = o->AddComponent<WeaponController>();
        w->damage = 11;
        w->delayAttack = 0.5f;
        w->damageTextPrefab = Load("templates/floating_text.json");
        scene().Activate(*o);
        return *w;
    }
};

TEST_F(Melee, EachPendingStrikeLandsOnItsOwnTargetAfterTheDelay) {
    // The first strike is due at step 32. The other two are ordered at step 16 and due at 48, so
    // one shared timer or one shared target would be noticed.
    WeaponController& weapon = Weapon();
    weapon.Attack(scene().Find("Enemy"));
    Step(scene(), 16, kDt);
    // The strike is aimed at the child that holds the collider, yet the damage must reach the
    // component on its parent.
    weapon.Attack(scene().Find("Depot/Walls"));
    weapon.Attack(scene().Find("Hero"));
    Step(scene(), 15, kDt);
    EXPECT_TRUE(On<RecordingBot>("Enemy").taken.empty());
    Step(scene(), 1, kDt);  // 0.5 s after the first strike
    EXPECT_EQ(On<RecordingBot>("Enemy").taken, (std::vector<int>{11}));
    EXPECT_TRUE(On<RecordingBuilding>("Depot").taken.empty());
    Step(scene(), 16, kDt);
    EXPECT_EQ(On<RecordingBuilding>("Depot").taken, (std::vector<int>{11}));
    EXPECT_EQ(On<PlayerController>("Hero").healthPoints, 89);
    // The unit and the building show the number; the hero does not.
    EXPECT_EQ(scene().FindAll<TextController>().size(), 2u);
    EXPECT_EQ(weapon.spawnedDamageText->textChange->text, "-11");
}

TEST_F(Melee, AUnitKilledDuringTheDelayShowsTheNumberButTakesNothing) {
    WeaponController& weapon = Weapon();
    // This soldier has the real health code; a recorder would not die.
    auto& unit = On<BotController>("Fallen");
    weapon.Attack(&unit.object());
    Step(scene(), 10, kDt);
    unit.GetDamage(10);  // another hit kills it
    ASSERT_TRUE(unit.IsDie());
    // Step 40 in all, past the strike's due time of 32, so the late blow has met a unit that was
    // already dead.
    Step(scene(), 30, kDt);
    EXPECT_EQ(unit.health, 0);
    ASSERT_EQ(scene().FindAll<TextController>().size(), 1u);
    EXPECT_EQ(weapon.spawnedDamageText->textChange->text, "-11");
}

TEST_F(Melee, ATargetRemovedBeforeTheStrikeLandsReceivesNothing) {
    WeaponController& weapon = Weapon();
    auto& enemy = On<RecordingBot>("Enemy");
    weapon.Attack(&enemy.object());
    weapon.Attack(scene().Find("Hero"));
    Step(scene(), 10, kDt);
    // The object goes while its strike is pending. The local reference to it must not be used
    // after this, hence the lookup by name below.
    scene().Destroy(&enemy.object());
    Step(scene(), 30, kDt);
    EXPECT_EQ(scene().Find("Enemy"), nullptr);
    // The hero's strike shows no number, so any text here could come only from the removed
    // soldier.
    EXPECT_TRUE(scene().FindAll<TextController>().empty());
    EXPECT_FALSE(weapon.spawnedDamageText);
    EXPECT_EQ(On<PlayerController>("Hero").healthPoints, 89);  // the other strike still lands
}

}  // namespace
}  // namespace outpost::testing
