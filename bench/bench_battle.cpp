// Battle figures: 100 to 1 000 units of both sides and mixed kinds marching on each other's
// headquarters over a real navigation mesh and fighting, projectiles flying. Each iteration is
// one frame of 1/60 s (physics steps, units, projectiles, the crowd); the counters give the
// cost of a unit-frame, which should stay flat as the battle grows.
//
// BM_Battle runs the units as the game does: unit templates with their BotController, spawned as
// a barracks spawns them and ordered to march. BM_BattleDrill runs the same field with a drill
// in place of the unit behaviour (march, a sphere scan every 0.5 s, a shot at the nearest
// enemy every cooldown), so the engine's share (physics, sweeps, crowd, spawning) can be read
// on its own. Fallen units of either kind come back at their headquarters, keeping the count.
// BM_Turrets gives a turret's own cost (a sphere query every frame, a shell on its cooldown):
// a field of turrets alone, with or without a target in each one's range.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "buildings/CompleteBuildingController.h"
#include "game/GameTypes.h"
#include "level/WaveController.h"
#include "platform/app/EngineTypes.h"
#include "platform/app/World.h"
#include "platform/core/Scene.h"
#include "platform/navigation/NavAgent.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/scene/TemplateCache.h"
#include "units/BotController.h"
#include "units/ProjectileController.h"
#include "units/WeaponController.h"

namespace outpost {
namespace {

constexpr float kFrame = 1.0f / 60;
constexpr float kHqDistance = 45;  // each headquarters this far from the middle, along z

std::filesystem::path BenchCache() { return std::filesystem::temp_directory_path() / "outpost-bench-battle"; }

// The unit kinds of the battle, as the barracks name them.
struct Kind {
    TypeBarracks type;
    const char* file;  // lower snake case of the type
    bool melee;
    bool vehicle;
};
constexpr Kind kKinds[] = {
    {TypeBarracks::Soldier, "soldier", false, false},
    {TypeBarracks::MeleeSoldier, "melee_soldier", true, false},
    {TypeBarracks::Sniper, "sniper", false, false},
    {TypeBarracks::RocketScientist, "rocket_scientist", false, false},
    {TypeBarracks::Tank, "tank", false, true},
    {TypeBarracks::Hummer, "hummer", false, true},
};

// The field: 120 x 200 m of ground, blocks and a fence line in the middle, a headquarters at
// each end with its march point.
// `lean`: the units' bodies meet only what the game asks of them (the hero, rally spots, the
// other side's shots) instead of everything, so Bullet has no unit-unit or unit-ground pairs.
std::string BattleScene(bool lean) {
    std::string s = R"({
  "layers": ["Default", "Ground", "Player", "Enemy", "Building", "Resource", "UI", "Drop",
             "PlayerUnit", "EnemyBuilding", "PlayerBuilding", "RallyPoint", "PlayerShot", "EnemyShot"],
  "layerCollisions": {
    "PlayerShot": ["Enemy", "EnemyBuilding", "Default", "Ground"],
    "EnemyShot": ["PlayerUnit", "Player", "PlayerBuilding", "Default", "Ground"],
    "RallyPoint": ["PlayerUnit", "Enemy"])" +
                    std::string(lean ? R"(,
    "PlayerUnit": ["Player", "RallyPoint", "EnemyShot"],
    "Enemy": ["Player", "RallyPoint", "PlayerShot"])"
                                     : "") +
                    R"( },
  "navigation": { "maxAgents": 1200 },
  "objects": [
    { "name": "Level", "components": [ { "type": "WaveController" } ] },
    { "name": "Ground", "layer": "Ground", "position": [0, -0.5, 0],
      "components": [ { "type": "BoxCollider", "size": [120, 1, 200], "navMesh": "Walkable" } ] })";
    for (int side = -1; side <= 1; side += 2) {
        const bool player = side < 0;
        const std::string z = std::to_string(float(side) * kHqDistance);
        s += std::string(R"(,
    { "name": ")") + (player ? "PlayerHq" : "EnemyHq") + R"(", "layer": ")" +
             (player ? "PlayerBuilding" : "EnemyBuilding") + R"(", "position": [0, 0, )" + z + R"(],
      "components": [
        { "type": "BoxCollider", "size": [10, 6, 10], "center": [0, 3, 0], "navMesh": "Obstacle" },
        { "type": "CompleteBuildingController", "isMainBuildings": true, "_typeBuildings": ")" +
             (player ? "Player" : "Enemy") + R"(", "health": 1000000,
          "damageTextPlace": { "ref": ")" + (player ? "PlayerHq" : "EnemyHq") + R"(/TextPlace" } } ],
      "children": [ { "name": "TextPlace", "position": [0, 7, 0] },
                    { "name": "MarchPoint", "position": [0, 0, )" + std::to_string(-float(side) * 7) + R"(] },
                    { "name": "Rally", "position": [0, 0, )" + std::to_string(-float(side) * 12) + R"(] } ] })";
    }
    for (int i = 0; i < 6; ++i)
        s += ",\n    { \"name\": \"Block" + std::to_string(i) + "\", \"position\": [" +
             std::to_string(-40 + i * 16) + ", 1.5, " + std::to_string((i % 2) * 12 - 6) +
             "], \"components\": [ { \"type\": \"BoxCollider\", \"size\": [5, 3, 3], \"navMesh\": \"Obstacle\" } ] }";
    return s + "\n  ] }";
}

// A small copy of a unit template, for kinds whose template is not in the assets yet.
std::string UnitTemplate(const Kind& k, bool player, const std::string& rootName) {
    const std::string layer = player ? "PlayerUnit" : "Enemy";
    const std::string enemyMask = player ? R"(["Enemy", "EnemyBuilding"])" : R"(["PlayerUnit", "Player", "PlayerBuilding"])";
    const std::string playerMask = player ? R"(["Enemy"])" : R"(["PlayerUnit", "Player"])";
    const std::string collider = k.vehicle
                                     ? R"({ "type": "BoxCollider", "size": [2.4, 1.8, 3.6], "center": [0, 0.9, 0] })"
                                     : R"({ "type": "CapsuleCollider", "radius": 0.35, "height": 1.8, "center": [0, 0.9, 0] })";
    const std::string controller = k.melee ? "MeleeSoldierController" : "BotController";
    const std::string shot = std::string("test/shots/") + (player ? "player" : "enemy") + "_bullet.json";
    std::string s = R"({ "name": ")" + rootName + R"(", "layer": ")" + layer + R"(", "components": [
      { "type": "RigidBody", "isKinematic": true },
      )" + collider + R"(,
      { "type": "NavAgent", "speed": )" + (k.vehicle ? "3" : "3.5") + R"(, "radius": )" + (k.vehicle ? "1.4" : "0.5") +
                    R"(, "height": 2, "stoppingDistance": 0.5 },
      { "type": ")" + controller + R"(", "_typeBot": ")" + (player ? "Player" : "Enemy") +
                    R"(", "_typeAttack": ")" + (k.melee ? "Melee" : "Distnat") + R"(",
        "health": )" + (k.vehicle ? "120" : "40") + R"(, "radiusDetect": )" + (k.type == TypeBarracks::Sniper ? "22" : "14") + R"(,
        "layerMaskPoint": ["RallyPoint"], "layerMaskEnemy": )" + enemyMask + R"(, "layerMaskPlayer": )" + playerMask + R"(,
        "_navMeshAgent": { "ref": "." }, "spread": [0, 4, 0], "minimumAngleToAttack": 10, "speedRotation": 6,
        "cooldownShot": )" + (k.vehicle ? "2" : "1") + R"(, "distanceToShot": )" + (k.melee ? "1.6" : "12") + R"(,
        "placeSpawnProjectile": )" + (k.melee ? "null" : R"({ "ref": "Muzzle" })") + R"(,
        "projectilePrefab": )" + (k.melee ? "null" : "\"" + shot + "\"") + R"(,
        "_weaponController": )" + (k.melee ? R"({ "ref": "Weapon" })" : "null") + R"(,
        "damageTextPlace": { "ref": "DamageTextPlace" }, "healthBar": { "ref": "HealthBar" },
        "isUnits": )" + (k.vehicle ? "false" : "true") + R"(, "model": { "ref": "Model" },
        "colliderObject": { "ref": "." } } ],
    "children": [
      { "name": "Model", "components": [ { "type": "Animator" } ] },
      { "name": "Muzzle", "position": [0, 1.2, 0.6] },
      { "name": "DamageTextPlace", "position": [0, 2.4, 0] },
      { "name": "HealthBar", "position": [0, 2.2, 0], "components": [ { "type": "HealthBar" } ] })";
    if (k.melee)
        s += R"(,
      { "name": "Weapon", "components": [ { "type": "WeaponController", "damage": 6, "delayAttack": 0.3,
          "damageTextPrefab": "templates/floating_text.json" } ] })";
    return s + "\n    ] }";
}

std::string ShotTemplate(bool player) {
    return std::string(R"({ "name": ")") + (player ? "PlayerBullet" : "EnemyBullet") + R"(", "layer": ")" +
           (player ? "PlayerShot" : "EnemyShot") + R"(", "components": [
      { "type": "ProjectileController", "_projectileCharacter": "Bots", "damage": 8, "liveTimeProjectile": 1.5,
        "speedProjectile": 40, "damageTextPrefab": "templates/floating_text.json" } ] })";
}

// A player turret as the level's is made, without its window: its head turns onto the first
// enemy body within 14 m and it fires every 0.8 s.
std::string TurretTemplate() {
    return R"({ "name": "PlayerTurret", "layer": "PlayerBuilding", "components": [
      { "type": "BoxCollider", "size": [2.4, 2.4, 2.4], "center": [0, 1.2, 0] },
      { "type": "TurretController", "_typeBuildings": "Player", "typeBuildings": "Player", "health": 1000000,
        "upPoint": { "ref": "Head" }, "speedRotation": 6, "radiusDetect": 14, "spread": [0, 2, 0],
        "cooldownToShot": 0.8, "placeSpawn": { "ref": "Head/Muzzle" },
        "projectilePrefab": "test/shots/player_bullet.json", "layerMaskTarget": ["Enemy"],
        "damageTextPlace": { "ref": "Head" } } ],
    "children": [ { "name": "Head", "position": [0, 1.9, 0], "children": [ { "name": "Muzzle", "position": [0, 0, 1.9] } ] } ] })";
}

// Stands in for the unit behaviour in the drill: marches on the other headquarters, scans for
// the nearest enemy twice a second, stops and shoots at it while it is in range.
class DrillUnit : public BotController {
public:
    Ref<SceneObject> home;
    float cooldown = 0;
    float scanIn = 0;
    int maxHp = 40;
    std::vector<Collider*> found;

    void OnStart() override {
        health = maxHp;
        isDie = false;
    }
    void OnFrame() override {
        if (isDie) return;
        const float dt = scene().time.deltaTime;
        scanIn -= dt;
        cooldown -= dt;
        if (scanIn <= 0) {
            scanIn = 0.5f;
            scene().physics->OverlapSphere(transform().Position(), radiusDetect, layerMaskEnemy, QueryTriggers::Ignore,
                                           found);
            float best = 1e9f;
            enemy = nullptr;
            for (Collider* c : found) {
                const float d = glm::distance(c->transform().Position(), transform().Position());
                if (d < best) {
                    best = d;
                    enemy = &c->object();
                }
            }
            NavAgent* agent = _navMeshAgent.Get();
            if (agent) {
                agent->IsStopped(enemy && best < distanceToShot);
                if (!enemy && mainBuildAttack) agent->SetDestination(mainBuildAttack->transform.Position());
                if (enemy && best >= distanceToShot) agent->SetDestination(enemy->transform.Position());
            }
        }
        SceneObject* target = enemy.Get();
        if (!target || cooldown > 0) return;
        if (WeaponController* weapon = _weaponController.Get()) {
            cooldown = cooldownShot;
            if (glm::distance(target->transform.Position(), transform().Position()) < distanceToShot + 1)
                weapon->Attack(target);
            return;
        }
        if (!placeSpawnProjectile || !projectilePrefab) return;
        cooldown = cooldownShot;
        const Vec3 muzzle = placeSpawnProjectile->transform.Position();
        const Vec3 aim = target->transform.Position() + Vec3(0, 0.9f, 0) - muzzle;
        const float yaw = glm::degrees(std::atan2(aim.x, aim.z)) + scene().world().random.Range(-spread.y, spread.y);
        scene().Instantiate(projectilePrefab, muzzle, QuatFromEuler({0, yaw, 0}));
    }
    void GetDamage(int amount) override {
        if (isDie) return;
        health -= amount;
        if (health > 0) return;
        // Back to its headquarters, whole again: the battle keeps its size.
        if (home) {
            transform().SetPosition(home->transform.Position());
            if (NavAgent* agent = _navMeshAgent.Get()) agent->Warp(home->transform.Position());
        }
        health = maxHp;
        enemy = nullptr;
    }
    static void Reflect(Reflection<DrillUnit>& r) { r.Base<BotController>(); }
};

class Battle {
public:
    Battle(int units, bool drill, bool lean) : drill_(drill) {
        WorldOptions o;
        o.assetsDir = OUTPOST_ASSETS;
        o.userDataDir = BenchCache();
        world_ = std::make_unique<World>(o);
        RegisterEngineTypes(*world_);
        RegisterGameTypes(*world_);
        world_->types.Register<DrillUnit>("DrillUnit");
        world_->templates.Put("test/shots/player_bullet.json", ShotTemplate(true));
        world_->templates.Put("test/shots/enemy_bullet.json", ShotTemplate(false));
        Scene& scene = world_->scene();
        scene.LoadFromString(BattleScene(lean));
        for (int side = 0; side < 2; ++side) {
            const bool player = side == 0;
            hq_[side] = scene.Find(player ? "PlayerHq" : "EnemyHq");
            march_[side] = scene.Find(player ? "EnemyHq/MarchPoint" : "PlayerHq/MarchPoint");
            rally_[side] = scene.Find(player ? "PlayerHq/Rally" : "EnemyHq/Rally");
            for (const Kind& k : kKinds) templates_[side].push_back(UnitTemplateFor(k, player));
        }
        wave_ = scene.FindFirst<WaveController>();
        wave_->StartWave();
        for (int i = 0; i < units; ++i) Spawn(i);
        for (int i = 0; i < 300; ++i) Frame();  // 5 s: the armies meet
    }

    void Frame() {
        world_->scene().Frame(kFrame);
        // Fallen units of the game's own behaviour go; new ones take their places.
        for (size_t i = 0; i < units_.size(); ++i)
            if (!units_[i] || units_[i]->IsDie()) Spawn(int(i));
    }

    size_t Shots() const { return world_->scene().FindAll<ProjectileController>().size(); }
    // How many units are in the given state of the behaviour ("engaging", "marching", ...).
    size_t InState(const char* state) const {
        size_t n = 0;
        for (const Ref<BotController>& u : units_) n += u && std::string(u->StateName()) == state;
        return n;
    }

private:
    Template UnitTemplateFor(const Kind& k, bool player) {
        const std::string side = player ? "player_" : "enemy_";
        const std::string path = "templates/units/" + side + k.file + ".json";
        if (!drill_ && std::filesystem::exists(std::filesystem::path(OUTPOST_ASSETS) / path))
            return Template{path, &world_->templates.Get(path)};
        std::string text = UnitTemplate(k, player, std::string(player ? "Player" : "Enemy") + k.file);
        if (drill_) {
            const std::string controller = k.melee ? "\"MeleeSoldierController\"" : "\"BotController\"";
            text.replace(text.find(controller), controller.size(), "\"DrillUnit\"");
        }
        const std::string local = "test/" + path;
        return Template{local, &world_->templates.Put(local, text)};
    }

    // The i-th unit: sides alternate, kinds go round; each starts in a block before its own
    // headquarters, is given its orders as a barracks gives them, and marches.
    void Spawn(int i) {
        Scene& scene = world_->scene();
        const int side = i % 2;
        const int slot = i / 2;
        const float sign = side == 0 ? -1.0f : 1.0f;
        const Vec3 at(float(slot % 20) * 2.5f - 24, 0, sign * (kHqDistance - 10 - float(slot / 20) * 2.0f));
        const Template& t = templates_[side][size_t(slot) % templates_[side].size()];
        SceneObject* o = scene.Instantiate(t, at, Quat(1, 0, 0, 0));
        auto* unit = o->GetComponent<BotController>();
        unit->SetParametrs(nullptr, hq_[0], hq_[1], march_[side], wave_);
        unit->SetIndividualParametrs(kKinds[size_t(slot) % std::size(kKinds)].type, false, false, false, nullptr);
        if (auto* d = dynamic_cast<DrillUnit*>(unit)) {
            d->home = rally_[side];  // the drill gives its own orders
        } else {
            unit->SetPointBase(rally_[side]);
            // The wave is on: ordered as a wave start orders the units on their spots.
            unit->MoveToBase();
            unit->IsDefendBase(false);
        }
        if (size_t(i) >= units_.size()) units_.resize(size_t(i) + 1);
        units_[size_t(i)] = unit;
    }

    bool drill_;
    std::unique_ptr<World> world_;
    WaveController* wave_ = nullptr;
    SceneObject* hq_[2] = {};
    SceneObject* march_[2] = {};
    SceneObject* rally_[2] = {};
    std::vector<Template> templates_[2];
    std::vector<Ref<BotController>> units_;
};

void RunBattle(benchmark::State& state, bool drill) {
    const int units = int(state.range(0));
    const bool lean = state.range(1) != 0;
    Battle battle(units, drill, lean);
    size_t shots = 0, samples = 0, frame = 0;
    for (auto _ : state) {
        battle.Frame();
        if (++frame % 30 == 0) {  // a look at the sky twice a second
            state.PauseTiming();
            shots += battle.Shots();
            ++samples;
            state.ResumeTiming();
        }
    }
    state.counters["units"] = units;
    if (!drill) {
        state.counters["engaging"] = double(battle.InState("engaging"));
        state.counters["marching"] = double(battle.InState("marching"));
        state.counters["defending"] = double(battle.InState("defending"));
    }
    state.counters["shots_in_flight"] = samples ? double(shots) / double(samples) : 0.0;
    // Seconds per unit-frame, shown in the benchmark's time unit.
    state.counters["per_unit_frame"] =
        benchmark::Counter(double(units) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(lean ? "ms per frame, units meet only hero, spots, shots" : "ms per frame, units meet everything");
}

// A field of `count` player turrets 30 m apart, each with an enemy body 8 m before it when
// `targets` (it turns and fires every 0.8 s, its shells hitting the body) or none in range.
void BM_Turrets(benchmark::State& state) {
    const int count = int(state.range(0));
    const bool targets = state.range(1) != 0;
    WorldOptions o;
    o.assetsDir = OUTPOST_ASSETS;
    o.userDataDir = BenchCache();
    World world(o);
    RegisterEngineTypes(world);
    RegisterGameTypes(world);
    world.templates.Put("test/shots/player_bullet.json", ShotTemplate(true));
    const Template turret{"test/buildings/player_turret.json",
                          &world.templates.Put("test/buildings/player_turret.json", TurretTemplate())};
    const Template body{"test/body.json", &world.templates.Put("test/body.json", R"({ "name": "Body", "layer": "Enemy",
        "components": [ { "type": "BoxCollider", "size": [1, 2, 1], "center": [0, 1, 0] },
                        { "type": "CompleteBuildingController", "_typeBuildings": "Enemy", "health": 1000000000 } ] })")};
    Scene& scene = world.scene();
    scene.LoadFromString(R"({ "layers": ["Default", "Ground", "Player", "Enemy", "Building", "Resource", "UI", "Drop",
        "PlayerUnit", "EnemyBuilding", "PlayerBuilding", "RallyPoint", "PlayerShot", "EnemyShot"],
      "layerCollisions": { "PlayerShot": ["Enemy", "EnemyBuilding", "Default", "Ground"] },
      "objects": [ { "name": "Ground", "layer": "Ground", "position": [0, -0.5, 0],
        "components": [ { "type": "BoxCollider", "size": [400, 1, 400] } ] } ] })");
    for (int i = 0; i < count; ++i) {
        const Vec3 at(float(i % 10) * 30 - 135, 0, float(i / 10) * 30 - 135);
        scene.Instantiate(turret, at, Quat(1, 0, 0, 0));
        if (targets) scene.Instantiate(body, at + Vec3(3, 0, 7.4f), Quat(1, 0, 0, 0));
    }
    for (int i = 0; i < 120; ++i) scene.Frame(kFrame);
    for (auto _ : state) scene.Frame(kFrame);
    state.counters["turrets"] = count;
    state.counters["per_turret_frame"] =
        benchmark::Counter(double(count) * double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel(targets ? "ms per frame, a target in each turret's range" : "ms per frame, nothing in range");
}

void BM_Battle(benchmark::State& state) { RunBattle(state, false); }
void BM_BattleDrill(benchmark::State& state) { RunBattle(state, true); }
BENCHMARK(BM_Battle)->ArgsProduct({{100, 250, 500, 1000}, {0, 1}})->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_BattleDrill)->ArgsProduct({{100, 250, 500}, {0, 1}})->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_Turrets)->ArgsProduct({{10, 100}, {0, 1}})->Unit(benchmark::kMillisecond)->MinTime(1.0);

}  // namespace
}  // namespace outpost

BENCHMARK_MAIN();
