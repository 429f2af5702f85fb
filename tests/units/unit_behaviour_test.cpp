/*
 * Drives single units through walking, scanning, turning, shooting, defending and dying on a small
 * field, and checks what they do to the level's registries, their rally spots and their barracks.
 * SetUp loads the field, Spawn lays a test's changes over a common template and hands the unit its
 * orders, and Standing steps frames until that unit stands on its spot. From there a test switches
 * targets on, gives an order and counts frames of 1/64 s against the expected moments. The world
 * owns the scene, so the fixture's plain pointers hold only while that scene stays loaded.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TestWorld.h"
#include "buildings/BarracksController.h"
#include "level/WaveController.h"
#include "platform/animation/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/navigation/NavAgent.h"
#include "platform/navigation/NavigationWorld.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/HealthBar.h"
#include "units/BotController.h"
#include "units/PointsUnitsController.h"

namespace outpost::testing {
namespace {

using nlohmann::json;

constexpr float kDt = 1.0f / 64;  // exact in binary: frame counts are exact times
// 32 frames of 1/64 s make the 0.5 s that a scan takes, and again the distance check after it.
// Stepping by this amount brings a test to the moment at which one of them decides.
constexpr int kHalfSecond = 32;

// What the level controller's registries hold at the moment the fence is hidden: a player
// unit's death starts the next timer from its last registry call, and the timer hides the fence.
class RegistryProbe : public Component {
public:
    // Tells "the unit was in no list" apart from "the fence was never hidden": the three flags
    // below start false, so without this one a hook that never ran would pass for a clean removal.
    bool seen = false;
    bool inActive = false, inAll = false, inActivePlayer = false;
    Ref<BotController> watched;
    // Runs inside the call that hides the fence, so it sees the lists in the middle of the death.
    // Looking after GetDamage has returned could not show whether the lists were cleared before
    // the timer started. With no unit watched it leaves the flags alone, so the tests that ignore
    // the probe are not affected.
    void OnDisable() override {
        WaveController* wc = scene().FindFirst<WaveController>();
        if (!wc || !watched) return;
        auto has = [this](const std::vector<Ref<BotController>>& list) {
            return std::find(list.begin(), list.end(), watched) != list.end();
        };
        seen = true;
        inActive = has(wc->activeUnits);
        inAll = has(wc->allPlayerUnits);
        inActivePlayer = has(wc->activePlayerUnits);
    }
    // Nothing is read from the scene text: the one test that uses the probe sets `watched` in
    // code.
    static void Reflect(Reflection<RegistryProbe>&) {}
};

// A field with both headquarters, a march point at each, two player rally spots between the
// player's headquarters and the field, and targets that the tests switch on.
constexpr const char* kField = R"({
  "layers": ["Default", "Ground", "Player", "Enemy", "Building", "Resource", "UI", "Drop",
             "PlayerUnit", "EnemyBuilding", "PlayerBuilding", "RallyPoint", "PlayerShot", "EnemyShot"],
  "layerCollisions": { "RallyPoint": ["PlayerUnit", "Enemy"] },
  "objects": [
    { "name": "Level", "components": [ { "type": "WaveController", "fence": "Fence" } ] },
    { "name": "Fence", "components": [ { "type": "RegistryProbe" } ] },
    { "name": "Ground", "layer": "Ground", "position": [0, -0.5, 0],
      "components": [ { "type": "BoxCollider", "size": [120, 1, 120], "navMesh": "Walkable" } ] },
    { "name": "PlayerHq", "position": [0, 0, -35] },
    { "name": "EnemyHq", "position": [0, 0, 45] },
    { "name": "PlayerMarch", "position": [0, 0, -30] },
    { "name": "EnemyMarch", "position": [0, 0, 40] },
    { "name": "Spawn", "position": [0, 0, -28] },
    { "name": "Spots", "components": [ { "type": "PointsUnitsController", "allPoints": ["Spots/S1", "Spots/S2"] } ],
      "children": [
        { "name": "S1", "layer": "RallyPoint", "position": [-4, 0, -20],
          "components": [ { "type": "SphereCollider", "radius": 1.5, "isTrigger": true } ] },
        { "name": "S2", "layer": "RallyPoint", "position": [4, 0, -20],
          "components": [ { "type": "SphereCollider", "radius": 1.5, "isTrigger": true } ] } ] },
    { "name": "E1", "layer": "Enemy", "active": false, "position": [2, 0, -13],
      "components": [ { "type": "BoxCollider", "size": [1, 2, 1], "center": [0, 1, 0] } ] },
    { "name": "E2", "layer": "Enemy", "active": false, "position": [7, 0, -12],
      "components": [ { "type": "BoxCollider", "size": [1, 2, 1], "center": [0, 1, 0] } ] },
    { "name": "Far", "position": [30, 0, 0] },
    { "name": "EnemySpawn", "position": [0, 0, 28] },
    { "name": "EnemySpots", "components": [ { "type": "PointsUnitsController", "allPoints": ["EnemySpots/T1"] } ],
      "children": [
        { "name": "T1", "layer": "RallyPoint", "position": [0, 0, 20],
          "components": [ { "type": "SphereCollider", "radius": 1.5, "isTrigger": true } ] } ] },
    { "name": "EnemyBarracks", "active": false, "position": [6, 0, 30], "components": [
        { "type": "BarracksController", "_typeBuildings": "Enemy", "health": 80, "_typeBarracks": "Soldier",
          "unitPrefab": "test/enemy_unit.json", "unitSpawn": "EnemySpawn", "_pointsUnitsController": "EnemySpots",
          "mainBuildPointPlayer": "PlayerHq", "mainBuildPointEnemy": "EnemyHq", "targetMainBuild": "PlayerMarch",
          "_waveController": "Level", "cooldownSpawn": 0.5, "capacityUnitEnemy": [1] } ] },
    { "name": "EnemyBot", "layer": "Enemy", "active": false, "position": [4, 0, -26],
      "components": [ { "type": "CapsuleCollider", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0] },
                      { "type": "BotController", "_typeBot": "Enemy", "health": 10, "isUnits": true,
                        "colliderObject": { "ref": "EnemyBot" } } ] }
  ] })";

// A unit template as the looks are authored, with what a test changes laid over its behaviour.
json UnitTemplate(TypeBot side, const json& behaviour) {
    // The side decides the unit's own layer and whom it looks for. A player unit on PlayerUnit
    // seeks Enemy and EnemyBuilding, an enemy unit on Enemy seeks PlayerUnit, Player and
    // PlayerBuilding. In both cases layerMaskPlayer is the same list without the buildings.
    const bool player = side == TypeBot::Player;
    json bot = {{"type", "BotController"},
                {"_typeBot", player ? "Player" : "Enemy"},
                {"_typeAttack", "Distnat"},
                {"health", 100},
                {"radiusDetect", 12},
                {"layerMaskPoint", {"RallyPoint"}},
                {"layerMaskEnemy", player ? json{"Enemy", "EnemyBuilding"} : json{"PlayerUnit", "Player", "PlayerBuilding"}},
                {"layerMaskPlayer", player ? json{"Enemy"} : json{"PlayerUnit", "Player"}},
                {"_navMeshAgent", {{"ref", "."}}},
                {"spread", {0, 0, 0}},
                {"minimumAngleToAttack", 5},
                {"speedRotation", 10},
                {"cooldownShot", 1},
                {"distanceToShot", 10},
                {"placeSpawnProjectile", "Muzzle"},
                {"projectilePrefab", "test/shot.json"},
                {"isUseAnimator", true},
                {"_animator", {{"ref", "Model"}}},
                {"damageTextPlace", "DamageTextPlace"},
                {"healthBar", {{"ref", "HealthBar"}}},
                {"isUnits", true},
                {"particleExplosion", "test/boom.json"},
                {"model", "Model"},
                {"colliderObject", {{"ref", "."}, {"component", "CapsuleCollider"}}},
                {"audioSource", {{"ref", "ShotSound"}}},
                {"audioSourceStepTurret", {{"ref", "EngineSound"}}}};
    // The merge is shallow: a key in `behaviour` replaces the whole value and is not joined to it.
    // {"layerMaskEnemy", {"EnemyBuilding"}} therefore leaves a player unit with that one layer,
    // Enemy being gone, while the keys not named keep the values above. The argument has to be a
    // JSON object, hence the empty object as the callers' default.
    bot.update(behaviour);
    // The JSON library turns a braced list into an object when each element is a pair that starts
    // with a string, and into an array otherwise. A list of one component therefore needs one more
    // level of braces than the component itself, as with the Animator below; with a level less it
    // would become a plain object.
    return {{"name", player ? "PlayerSoldier" : "EnemySoldier"},
            {"layer", player ? "PlayerUnit" : "Enemy"},
            {"components",
             {{{"type", "RigidBody"}, {"isKinematic", true}},
              {{"type", "CapsuleCollider"}, {"radius", 0.4}, {"height", 1.8}, {"center", {0, 0.9, 0}}},
              {{"type", "NavAgent"}, {"speed", 6}, {"acceleration", 40}, {"radius", 0.4}, {"angularSpeed", 720}},
              bot}},
            {"children",
             {{{"name", "Model"}, {"components", {{{"type", "Animator"}}}}},
              {{"name", "Muzzle"}, {"position", {0, 1.5, 0}}},
              {{"name", "DamageTextPlace"}, {"position", {0, 2.5, 0}}},
              {{"name", "HealthBar"}, {"components", {{{"type", "HealthBar"}}}}},
              {{"name", "ShotSound"}, {"components", {{{"type", "AudioSource"}, {"clip", "shot_rifle"}}}}},
              {{"name", "EngineSound"}, {"components", {{{"type", "AudioSource"}, {"clip", "engine_hum"}, {"loop", true}}}}}}}};
}

class UnitBehaviour : public ::testing::Test {
protected:
    // The order matters: the field's Fence carries a RegistryProbe, so that type has to be
    // registered before the field is loaded, and the templates are stored before anything can ask
    // for them by path.
    void SetUp() override {
        world = MakeWorld();
        world->types.Register<RegistryProbe>("RegistryProbe");
        world->templates.Put("test/shot.json", R"({ "name": "Shot" })");
        world->templates.Put("test/boom.json", R"({ "name": "Boom" })");
        // The unit that the field's EnemyBarracks trains; the path must match its unitPrefab.
        world->templates.Put("test/enemy_unit.json", UnitTemplate(TypeBot::Enemy, json::object()).dump());
        scene().LoadFromString(kField);
        wc = scene().FindFirst<WaveController>();
        // The field has two groups of spots. The tests need the player's, Spots, which stands
        // before EnemySpots in the field's text; keep that order when adding to it.
        spots = scene().FindFirst<PointsUnitsController>();
        // A unit cannot walk without the mesh built from Ground. A fatal failure in SetUp keeps
        // the test body from running, so the build error is reported instead of a unit that never
        // arrives.
        ASSERT_TRUE(scene().navigation->HasMesh()) << scene().navigation->LastBuild().error;
        Frames(1);
    }
    Scene& scene() { return world->scene(); }
    SceneObject* Find(const char* path) { return scene().Find(path); }
    void Frames(int n) { Step(scene(), n, kDt); }

    // Trains a unit the way a barracks does.
    BotController* Spawn(TypeBot side = TypeBot::Player, const json& behaviour = json::object(),
                         TypeBarracks kind = TypeBarracks::Soldier) {
        // The counter gives each call its own path, test/unit1.json, then test/unit2.json, so a
        // second unit with another behaviour does not overwrite the template of the first.
        const std::string path = "test/unit" + std::to_string(++templates) + ".json";
        const TemplateData& data = world->templates.Put(path, UnitTemplate(side, behaviour).dump());
        SceneObject* copy =
            scene().Instantiate(Template{path, &data}, Find("Spawn")->transform.Position(), Quat(1, 0, 0, 0), &spots->object());
        auto* unit = copy->GetComponent<BotController>();
        const bool player = side == TypeBot::Player;
        // Each side marches on the other's point: a player unit is given EnemyMarch, an enemy unit
        // PlayerMarch. Both headquarters are passed in the same order for either side.
        unit->SetParametrs(nullptr, Find("PlayerHq"), Find("EnemyHq"), Find(player ? "EnemyMarch" : "PlayerMarch"), wc);
        unit->SetIndividualParametrs(kind, false, false, false, nullptr);
        // GetPoint only shows the spot on top of the stack, and AddUnit takes it off. The spot
        // must be stored before MoveToPointBase, which walks to it, and AddUnit must come after
        // GetPoint or the unit would be sent to the next spot down. With S1 and S2 the first unit
        // gets S2 and the second S1; then the stack is refilled and a third gets S2 again.
        unit->pointBase = spots->GetPoint();
        unit->MoveToPointBase();
        spots->AddUnit(unit);
        return unit;
    }
    // A player unit that has walked to its spot (S2, the first one handed out) and stands there.
    BotController* Standing(const json& behaviour = json::object()) {
        BotController* unit = Spawn(TypeBot::Player, behaviour);
        // Spawn (0, -28) to S2 (4, -20) is about 8.9 m, roughly 1.5 s at 6 m/s, so the limit of 10
        // s is reached only if the unit is stuck.
        for (int i = 0; i < 64 * 10 && !unit->isStayOnPoint; ++i) Frames(1);
        // Not fatal, because a fatal assertion cannot be used in a function that returns a value.
        // After this failure the caller carries on with a unit that is not standing, and what it
        // reports next follows from that.
        EXPECT_TRUE(unit->isStayOnPoint) << "never reached its spot";
        return unit;
    }
    // Shots and explosions appear as root objects under their template's name. Those templates
    // hold nothing but the name, so nothing of their own moves or removes them, and the count is
    // that of all created so far unless a test destroys some. The result is a copy, so a caller
    // may destroy objects while looping over it.
    std::vector<SceneObject*> Roots(const std::string& name) {
        std::vector<SceneObject*> out;
        for (SceneObject* r : scene().Roots())
            if (r->name == name && !r->IsDestroyed()) out.push_back(r);
        return out;
    }
    static int AnimState(BotController* unit) { return unit->_animator->GetInteger("State"); }
    static bool Listed(const std::vector<Ref<BotController>>& list, BotController* unit) {
        return std::find(list.begin(), list.end(), Ref<BotController>(unit)) != list.end();
    }
    // Compares headings about the vertical axis, 0 along +z, and leaves height out: (0, 0, 1) and
    // (1, 5, 1) are 45 degrees apart. The headings are subtracted without wrapping at 180 degrees,
    // so it is for directions on the +z side, where the targets compared here lie.
    static float YawBetween(const Vec3& a, const Vec3& b) {
        return std::abs(glm::degrees(std::atan2(a.x, a.z) - std::atan2(b.x, b.z)));
    }

    std::unique_ptr<World> world;
    // This and `spots` point into the loaded scene. A test that loads another field has to look
    // both up again before it spawns a unit.
    WaveController* wc = nullptr;
    PointsUnitsController* spots = nullptr;
    int templates = 0;
};

// Registration has two stages: the list of all units at start-up, the active lists only on
// reaching the spot. The checks before and after the walk keep the two apart.
TEST_F(UnitBehaviour, WalksToItsSpotStandsFacingTheMarchPointAndRegistersOnce) {
    BotController* unit = Spawn();
    Frames(1);
    EXPECT_TRUE(Listed(wc->allPlayerUnits, unit)) << "registered at start-up";
    EXPECT_FALSE(Listed(wc->activeUnits, unit));
    EXPECT_FALSE(unit->healthBar->Enabled()) << "the bar starts hidden";
    EXPECT_EQ(unit->maxHealth, 100);
    EXPECT_EQ(AnimState(unit), int(StateAnim::Run));
    EXPECT_FALSE(unit->IsScanning()) << "no scan on the way before a wave";
    EXPECT_EQ(std::string(unit->StateName()), "walking to spot");

    for (int i = 0; i < 64 * 10 && !unit->isStayOnPoint; ++i) Frames(1);
    ASSERT_TRUE(unit->isStayOnPoint);
    EXPECT_LT(glm::distance(unit->transform().Position(), Find("Spots/S2")->transform.Position()), 1.5f);
    EXPECT_EQ(std::count(wc->activeUnits.begin(), wc->activeUnits.end(), Ref<BotController>(unit)), 1);
    EXPECT_TRUE(Listed(wc->activePlayerUnits, unit));
    EXPECT_EQ(AnimState(unit), int(StateAnim::Idle));
    EXPECT_TRUE(unit->_navMeshAgent->IsStopped());
    EXPECT_TRUE(unit->IsScanning()) << "scans in stay mode";
    EXPECT_TRUE(unit->IsTurning()) << "the facing turn";
    // While the unit stands, `enemy` holds the march point it faces, so a target that is not null
    // does not by itself mean a foe was found.
    EXPECT_EQ(unit->enemy.Get(), Find("EnemyMarch"));

    // The unit stays in contact with the spot's trigger for two more seconds, which must not enter
    // it in the active list again.
    Frames(64 * 2);
    EXPECT_EQ(std::count(wc->activeUnits.begin(), wc->activeUnits.end(), Ref<BotController>(unit)), 1);
    const Vec3 toMarch = Find("EnemyMarch")->transform.Position() - unit->transform().Position();
    EXPECT_LT(YawBetween(unit->transform().Forward(), toMarch), 1.0f) << "faces the march point";
    EXPECT_TRUE(unit->IsTurning()) << "a facing turn never ends by itself";

    json dump;
    // Each component writes under its own key of the same object, so one dump holds both "unit"
    // and "navAgent".
    for (const auto& c : unit->object().Components()) c->DumpState(dump);
    EXPECT_EQ(dump["unit"]["side"], "Player");
    EXPECT_EQ(dump["unit"]["kind"], "Soldier");
    EXPECT_EQ(dump["unit"]["state"], "standing");
    EXPECT_EQ(dump["unit"]["health"], 100);
    EXPECT_EQ(dump["unit"]["maxHealth"], 100);
    EXPECT_EQ(dump["unit"]["isStayOnPoint"], true);
    EXPECT_EQ(dump["unit"]["isDefendBase"], true);
    EXPECT_EQ(dump["unit"]["isStartDefend"], false);
    EXPECT_EQ(dump["navAgent"]["isStopped"], true);
    EXPECT_LT(dump["navAgent"]["remainingDistance"].get<float>(), 1.0f);
    // The position of S2. The library compares whole and floating numbers by value, so the
    // integers here match coordinates stored as floats.
    EXPECT_EQ(dump["navAgent"]["destination"], json({4, 0, -20}));
}

TEST_F(UnitBehaviour, AttacksTheLastListedColliderNoSoonerThanOneSecondAfterTheQueryThatFoundIt) {
    BotController* unit = Standing();
    // E1 is nearer, E2 stands later in the query's order.
    Find("E1")->SetActive(true);
    // Seen from S2, E1 is about 7.3 m away and E2 about 8.5 m. Both are inside the detection
    // radius of 12 m and the firing range of 10 m, so neither limit can explain which one is
    // picked.
    Find("E2")->SetActive(true);
    unit->MoveToBase();  // a free scan queries at once
    int frames = 0;
    while (Roots("Shot").empty() && frames < 64 * 3) {
        Frames(1);
        ++frames;
        // Between the two waits: the scan has chosen its target, but the distance check still has
        // to pass before a shot can come.
        if (frames == kHalfSecond) {
            EXPECT_EQ(unit->enemy.Get(), Find("E2"));
            EXPECT_EQ(std::string(unit->StateName()), "engaging");
        }
    }
    ASSERT_EQ(Roots("Shot").size(), 1u);
    // The earliest shot is at frame 64 and the latest accepted at frame 96, which leaves at most
    // half a second for the turn.
    EXPECT_GE(frames, 2 * kHalfSecond) << "0.5 s of scan and 0.5 s of distance check come first";
    EXPECT_LE(frames, 3 * kHalfSecond) << "then a short turn";
    EXPECT_FALSE(unit->IsCanAttack());
    EXPECT_EQ(AnimState(unit), int(StateAnim::Attack));
    const Vec3 aim = Find("E2")->transform.Position() + Vec3(0, 2, 0) - unit->transform().Position();
    // From S2 the heading is about 21 degrees to E2 and about -16 to E1. A limit of 6 degrees
    // tells them clearly apart, and still leaves room for a unit that may fire once it is within
    // its 5 degrees of the aim.
    EXPECT_LT(YawBetween(Roots("Shot")[0]->transform.Forward(), aim), 6.0f) << "fired at E2";
}

TEST_F(UnitBehaviour, AScanDecidesOnWhatItsQueryFoundHalfASecondEarlier) {
    BotController* unit = Standing();
    unit->MoveToBase();  // nothing in range now
    // The query has to be over before E1 appears. Were E1 switched on ahead of MoveToBase, the
    // query would find it and the unit would engage.
    Frames(1);
    Find("E1")->SetActive(true);
    Frames(kHalfSecond);
    // The kept result was empty: before a wave an idle unit goes back to its spot.
    EXPECT_EQ(std::string(unit->StateName()), "walking to spot");
    EXPECT_EQ(unit->enemy.Get(), Find("EnemyMarch")) << "the target is left as it was";
    EXPECT_FALSE(unit->IsCheckingDistance());
}

// Only colliders of layerMaskPlayer in range: a defending unit takes them, any other keeps its target.
struct PreferCase {
    const char* name;
    // Chooses the order that starts the scan: DefendMainBuild when true, MoveToBase when false.
    bool defending;
    const char* expectedTarget;
};

class PreferredTargets : public UnitBehaviour, public ::testing::WithParamInterface<PreferCase> {};

TEST_P(PreferredTargets, OnlyADefenderTakesTheLayerMaskPlayerFinds) {
    // No object in the field is on EnemyBuilding, so the query for layerMaskEnemy comes back empty
    // and E1 can be found through layerMaskPlayer alone.
    BotController* unit = Standing({{"layerMaskEnemy", {"EnemyBuilding"}}, {"layerMaskPlayer", {"Enemy"}}});
    // Far has no collider, so no scan can find it. If it is still the target afterwards, it was
    // kept and not chosen anew.
    unit->enemy = Find("Far");
    Find("E1")->SetActive(true);
    if (GetParam().defending) {
        unit->DefendMainBuild();  // home is near: the free scan starts the next frame
        Frames(1);
    } else {
        // This order starts the scan at once, while the defender's starts a frame later. That is
        // why only the other branch steps an extra frame: both then reach the decision after the
        // same half second.
        unit->MoveToBase();
    }
    Frames(kHalfSecond);
    EXPECT_EQ(unit->enemy.Get(), Find(GetParam().expectedTarget));
    EXPECT_TRUE(unit->IsCheckingDistance()) << "found something: on to the distance check";
}

INSTANTIATE_TEST_SUITE_P(Scan, PreferredTargets,
                         ::testing::Values(PreferCase{"NotDefendingKeepsTheOldTarget", false, "Far"},
                                           PreferCase{"DefendingTakesTheFind", true, "E1"}),
                         [](const ::testing::TestParamInfo<PreferCase>& info) { return std::string(info.param.name); });

// A defender stays one while its headquarters is being hit, closing in on it when it sees no
// foe; once the hits stop the threat is over and it takes up its spot again (a defender that
// stayed one for ever would hold up the wave).
TEST_F(UnitBehaviour, ADefenderStaysOneWhileItsHeadquartersIsHitThenTakesUpItsSpotAgain) {
    BotController* unit = Standing();
    // Kept so that the destination can be compared later: a destination equal to this position
    // means going home to the spot, one equal to EnemyMarch would mean marching.
    const Vec3 spot = unit->pointBase->transform.Position();
    wc->isStartWave = true;
    unit->isDefendBase = false;  // as at a wave start: an idle non-defender would march
    unit->DefendMainBuild();
    EXPECT_TRUE(unit->isStartDefend);
    EXPECT_EQ(unit->targetMainBuild.Get(), Find("PlayerHq"));
    EXPECT_EQ(AnimState(unit), int(StateAnim::Run));
    const Vec3 home = Find("PlayerHq")->transform.Position();
    // Eight hits half a second apart keep the threat alive for 4 s, long enough for several scans
    // to end without a foe. Each of them must leave the unit defending and its destination on the
    // headquarters.
    for (int i = 0; i < 8; ++i) {
        wc->DefendMainBuild(TypeBuildings::Player);  // a hit of the headquarters
        Frames(kHalfSecond);
        EXPECT_TRUE(unit->isStartDefend);
        EXPECT_EQ(std::string(unit->StateName()), "defending");
        EXPECT_EQ(unit->_navMeshAgent->Destination(), home) << "never sent marching";
    }
    unit->DefendMainBuild();  // already defending: ignored
    EXPECT_TRUE(unit->isStartDefend);
    Frames(12 * kHalfSecond);  // no hit for 6 s
    EXPECT_FALSE(unit->isStartDefend);
    EXPECT_EQ(unit->_navMeshAgent->Destination(), spot) << "back to its spot, not marching";
    // Up to 30 s for the walk back; the loop ends as soon as the unit stands.
    for (int i = 0; i < 60 && !unit->isStayOnPoint; ++i) Frames(kHalfSecond);
    EXPECT_EQ(std::string(unit->StateName()), "standing");

    // A win's order puts a defender back on its spot at once.
    unit->DefendMainBuild();
    EXPECT_TRUE(unit->isStartDefend);
    unit->TeleportOnPointBase();
    EXPECT_FALSE(unit->isStartDefend);
    // Teleporting only places the unit. The standing flag is set by the contact with the spot's
    // trigger, which takes a few frames, so it is still false here and true after the next step.
    EXPECT_FALSE(unit->isStayOnPoint);
    EXPECT_TRUE(unit->IsCanAttack());
    EXPECT_LT(glm::distance(unit->transform().Position(), Find("Spots/S2")->transform.Position()), 0.3f);
    Frames(4);
    EXPECT_TRUE(unit->isStayOnPoint) << "the spot's contact makes it stand";
    EXPECT_EQ(std::string(unit->StateName()), "standing");
}

TEST_F(UnitBehaviour, ATargetDyingDuringTheTurnEndsTheTurnAndScansOnce) {
    // A slow turn towards a target behind the unit.
    BotController* unit = Standing({{"speedRotation", 0.5}, {"minimumAngleToAttack", 1}});
    SceneObject* enemyBot = Find("EnemyBot");
    enemyBot->SetActive(true);
    // IsTurning alone cannot tell the facing turn from the attack turn, so the loops that follow
    // watch the target and the distance check as well.
    for (int i = 0; i < 64 * 2 && !unit->IsTurning(); ++i) Frames(1);
    // The facing turn runs all along; wait for the attack turn that replaces it.
    for (int i = 0; i < 64 * 2 && unit->IsCheckingDistance() == false && unit->enemy.Get() != enemyBot; ++i) Frames(1);
    // EnemyBot stands 6 m behind S2, within the range of 10 m, so the distance check passes into
    // the attack turn. From facing +z that is about half a circle, and at this low turning speed
    // it is still going on when the target dies.
    for (int i = 0; i < 64 * 2 && unit->IsCheckingDistance(); ++i) Frames(1);
    ASSERT_EQ(unit->enemy.Get(), enemyBot);
    ASSERT_TRUE(unit->IsTurning());
    Frames(4);
    ASSERT_TRUE(unit->IsTurning()) << "still turning";

    // EnemyBot has 10 health, so this one hit kills it.
    enemyBot->GetComponent<BotController>()->GetDamage(10);
    // The reaction takes two frames: the first drops the dead target, the second ends the turn and
    // starts the scan.
    Frames(1);
    EXPECT_EQ(unit->enemy.Get(), nullptr) << "a dead unit is dropped";
    Frames(1);
    EXPECT_FALSE(unit->IsTurning());
    EXPECT_TRUE(unit->IsScanning());
    EXPECT_FALSE(unit->IsCheckingDistance());
    // Half a second takes the scan to its decision. No wave has started, so an empty result sends
    // the unit back to its spot.
    Frames(kHalfSecond);
    EXPECT_TRUE(Roots("Shot").empty());
    // The one scan found nothing (the dead unit's body is gone): back to the spot, no more scans.
    EXPECT_EQ(std::string(unit->StateName()), "walking to spot");
    EXPECT_FALSE(unit->IsScanning());
}

struct HeightCase {
    TypeBarracks kind;
    // Equal limits mean a kind with one fixed height; different limits mean one whose height is
    // drawn at random.
    float low, high;
};

class Heights : public UnitBehaviour, public ::testing::WithParamInterface<HeightCase> {};

TEST_P(Heights, FlyingAndTallKindsKeepTheirHeightAboveTheMesh) {
    BotController* unit = Spawn(TypeBot::Player, json::object(), GetParam().kind);
    NavAgent* agent = unit->_navMeshAgent.Get();
    float lowest = 1e9f, highest = -1e9f;
    // Each call sets the height anew, so 300 calls sample the range. For the kinds with a random
    // height, lowest and highest must end up more than 2.5 m apart, which a constant inside the
    // limits would fail.
    for (int i = 0; i < 300; ++i) {
        unit->SetIndividualParametrs(GetParam().kind, false, false, false, nullptr);
        lowest = std::min(lowest, agent->BaseOffset());
        highest = std::max(highest, agent->BaseOffset());
    }
    EXPECT_GE(lowest, GetParam().low);
    EXPECT_LE(highest, GetParam().high);
    if (GetParam().high > GetParam().low) {
        EXPECT_GT(highest - lowest, 2.5f) << "drawn over the whole range";
    }
    Frames(64);
    // Compared with the offset left by the last of the 300 draws, after a second of walking: the
    // body must follow the agent's present offset, not the one it was spawned with.
    EXPECT_NEAR(unit->transform().Position().y, agent->BaseOffset(), 0.25f) << "the mesh lies within a cell of the ground";
    EXPECT_TRUE(agent->IsOnNavMesh());
}

INSTANTIATE_TEST_SUITE_P(Kinds, Heights,
                         ::testing::Values(HeightCase{TypeBarracks::Airplane, 9.9f, 13.1f},
                                           HeightCase{TypeBarracks::Helicopter, 9.9f, 13.1f},
                                           HeightCase{TypeBarracks::Hummer, 4.5f, 4.5f},
                                           HeightCase{TypeBarracks::Soldier, 0.0f, 0.0f}),
                         [](const ::testing::TestParamInfo<HeightCase>& info) { return EnumName(info.param.kind); });

TEST_F(UnitBehaviour, AFlyerPutBackOnItsSpotKeepsItsHeight) {
    BotController* unit = Spawn(TypeBot::Player, json::object(), TypeBarracks::Airplane);
    const float height = unit->_navMeshAgent->BaseOffset();
    Frames(64);
    // The spot lies on the ground at y 0, and the height drawn for an airplane is about 10 m or
    // more. Copying the spot's position alone would miss the check below by far more than its 0.25
    // m.
    unit->TeleportOnPointBase();
    Frames(4);
    EXPECT_TRUE(unit->_navMeshAgent->IsOnNavMesh());
    EXPECT_NEAR(unit->transform().Position().y, height, 0.25f);
}

TEST_F(UnitBehaviour, EnemyBarsShowFromTheFirstHitPlayerBarsNever) {
    for (TypeBot side : {TypeBot::Enemy, TypeBot::Player}) {
        BotController* unit = Spawn(side);
        Frames(1);
        EXPECT_FALSE(unit->healthBar->Enabled());
        unit->GetDamage(30);
        EXPECT_EQ(unit->healthBar->Enabled(), side == TypeBot::Enemy) << EnumName(side);
        // 30 off 100 leaves 70, a fill of 0.7. The fill follows the health on both sides; only
        // whether the bar is shown depends on the side.
        EXPECT_FLOAT_EQ(unit->healthBar->Fill(), 0.7f);
        EXPECT_EQ(unit->health, 70);
    }
}

// A building's origin lies inside its walls: the range is measured to the wall the scan found.
TEST_F(UnitBehaviour, AUnitAtABuildingsWallIsInReachThoughItsCentreIsFarther) {
    json field = json::parse(kField, nullptr, true, true);
    // Its near wall is 2 m from the spot S2 (z -20), its centre 5 m.
    field["objects"].push_back(json::parse(R"({ "name": "Depot", "layer": "EnemyBuilding", "position": [4, 0, -15],
        "components": [ { "type": "BoxCollider", "size": [6, 4, 6], "center": [0, 2, 0], "navMesh": "Obstacle" } ] })"));
    // Loading again replaces the scene and builds the mesh with the Depot as an obstacle. The
    // lookups made in SetUp belong to the scene before it, so they are repeated below.
    scene().LoadFromString(field.dump());
    wc = scene().FindFirst<WaveController>();
    spots = scene().FindFirst<PointsUnitsController>();
    Frames(1);
    // 2.5 m lies between the 2 m to the wall and the 5 m to the centre, so the unit can fire from
    // its spot only if the range is measured to the wall.
    BotController* unit = Standing({{"distanceToShot", 2.5}});
    for (int i = 0; i < 64 * 3 && Roots("Shot").empty(); ++i) Frames(1);
    EXPECT_EQ(unit->enemy.Get(), Find("Depot"));
    EXPECT_EQ(Roots("Shot").size(), 1u) << "fired at the wall from its spot";
}

struct SpreadCase {
    // The vertical component of the unit's "spread", in degrees; the other two stay zero, so shots
    // may scatter sideways but not up or down.
    float spread;
    float maxYawOff;
};

class Shots : public UnitBehaviour, public ::testing::WithParamInterface<SpreadCase> {};

TEST_P(Shots, FlyAlongTheAimWithinTheirSpread) {
    // A cooldown of a quarter second lets the twelve shots fit well inside the limit of 20 s.
    BotController* unit = Standing({{"spread", {0, GetParam().spread, 0}}, {"cooldownShot", 0.25}});
    SceneObject* e1 = Find("E1");
    e1->SetActive(true);
    unit->MoveToBase();
    float widest = 0;
    for (int shots = 0, frames = 0; shots < 12 && frames < 64 * 20; ++frames) {
        Frames(1);
        for (SceneObject* shot : Roots("Shot")) {
            const Vec3 muzzle = unit->placeSpawnProjectile->transform.Position();
            EXPECT_LT(glm::distance(shot->transform.Position(), muzzle), 1e-4f);
            // The aim point is 2 m above the target's origin and the muzzle 1.5 m above the
            // unit's, so a shot climbs slightly.
            const Vec3 aim = glm::normalize(e1->transform.Position() + Vec3(0, 2, 0) - muzzle);
            const Vec3 f = shot->transform.Forward();
            // Turning a direction about the vertical axis leaves its y as it was, so this holds
            // with and without spread.
            EXPECT_NEAR(f.y, aim.y, 1e-4f) << "the muzzle's pitch";
            widest = std::max(widest, YawBetween(f, aim));
            if (GetParam().spread == 0) {
                // A dot product above 0.99999 allows about a quarter of a degree between the two
                // directions.
                EXPECT_GT(glm::dot(f, aim), 0.99999f);
            }
            // Removing each shot once it is checked means the next frame finds only new ones;
            // otherwise old shots would be counted again and the loop would end too early.
            scene().DestroyImmediate(shot);
            ++shots;
        }
    }
    EXPECT_LE(widest, GetParam().maxYawOff + 1e-3f);
    if (GetParam().spread > 0) {
        // With a spread of 10, at least one shot must stray by more than 2.5 degrees, so a spread
        // that is ignored fails here although it would pass the upper limit.
        EXPECT_GT(widest, GetParam().spread / 4) << "the yaw is scattered";
    }
}

INSTANTIATE_TEST_SUITE_P(Spread, Shots, ::testing::Values(SpreadCase{0, 0.01f}, SpreadCase{10, 10}),
                         [](const ::testing::TestParamInfo<SpreadCase>& info) {
                             return "Spread" + std::to_string(static_cast<int>(info.param.spread));
                         });

TEST_F(UnitBehaviour, ADeathByDamageLeavesTheRegistriesInOrderAndTheObjectFiveSecondsLater) {
    BotController* unit = Standing();
    auto* probe = Find("Fence")->GetComponent<RegistryProbe>();
    probe->watched = unit;
    // A Ref turns null when the object is removed. `unit` is a plain pointer and must not be used
    // after that, so the final checks ask this instead.
    Ref<SceneObject> body(&unit->object());
    // Counted while the unit is alive; its death must take away exactly one collider, at once and
    // not when the object is removed.
    const size_t colliders = scene().physics->ColliderCount();

    unit->GetDamage(60);
    EXPECT_FALSE(unit->isDie);
    // 100 - 60 leaves 40, and the second hit would give -20: health stops at 0, which the later
    // hit of 50 must not change either.
    unit->GetDamage(60);
    EXPECT_TRUE(unit->isDie);
    EXPECT_EQ(unit->health, 0);
    EXPECT_FLOAT_EQ(unit->healthBar->Fill(), 0.0f);
    // The last registry call (the active player units) starts the next timer, which hides the fence.
    ASSERT_TRUE(probe->seen);
    EXPECT_FALSE(probe->inActive);
    EXPECT_FALSE(probe->inAll);
    EXPECT_FALSE(probe->inActivePlayer);
    EXPECT_TRUE(wc->isStartTimer);
    EXPECT_EQ(AnimState(unit), int(StateAnim::Die));
    EXPECT_FALSE(unit->_navMeshAgent->Enabled());
    EXPECT_FALSE(unit->model->ActiveSelf());
    EXPECT_EQ(scene().physics->ColliderCount(), colliders - 1);
    EXPECT_EQ(std::string(unit->StateName()), "dead");

    unit->GetDamage(50);  // ignored
    unit->TeleportOnPointBase();  // a dead unit takes no orders
    unit->MoveToBase();
    unit->DefendMainBuild();
    EXPECT_EQ(unit->health, 0);
    // 5 s are 320 frames. The object must still exist after 319 and be gone after 321, so the test
    // allows one frame of difference on either side.
    Frames(5 * 64 - 1);
    ASSERT_TRUE(body);
    EXPECT_EQ(unit->colliderObject.Get(), nullptr) << "the body collider is gone";
    Frames(2);
    EXPECT_FALSE(body) << "removed 5 s after the death";
}

TEST_F(UnitBehaviour, AnInstantDeathLeavesTheRegistriesToTheCallerAndAVehicleExplodes) {
    BotController* unit = Standing({{"isUnits", false}});
    Ref<SceneObject> body(&unit->object());
    const Vec3 at = unit->transform().Position();
    unit->DieInstantly();
    EXPECT_TRUE(unit->isDie);
    // The caller is expected to clear the lists itself, so all three still hold the unit, and
    // since no registry call is made, the next timer does not start.
    EXPECT_TRUE(Listed(wc->activeUnits, unit));
    EXPECT_TRUE(Listed(wc->allPlayerUnits, unit));
    EXPECT_TRUE(Listed(wc->activePlayerUnits, unit));
    EXPECT_FALSE(wc->isStartTimer);
    ASSERT_EQ(Roots("Boom").size(), 1u);
    EXPECT_EQ(Roots("Boom")[0]->transform.Position(), at);
    EXPECT_NE(AnimState(unit), int(StateAnim::Die)) << "vehicles explode instead";
    unit->DieInstantly();  // no second death
    EXPECT_EQ(Roots("Boom").size(), 1u);
    Frames(5 * 64 + 1);
    EXPECT_FALSE(body);
}

TEST_F(UnitBehaviour, ABarracksUnitTellsItsBarracksOfItsDeathWhichFreesTheSpotAndTrainsAnother) {
    SceneObject* barracksObject = Find("EnemyBarracks");
    barracksObject->SetActive(true);
    auto* barracks = barracksObject->GetComponent<BarracksController>();
    auto* enemySpots = Find("EnemySpots")->GetComponent<PointsUnitsController>();
    // One second covers the barracks' cooldown of 0.5 s. Its capacity is 1, so no second unit
    // follows while the first is alive.
    Frames(64);
    BotController* unit = barracks->spawnUnit.Get();
    ASSERT_NE(unit, nullptr) << "trained after its cooldown";
    EXPECT_EQ(barracks->CurrentCountAllUnit(), 1);
    EXPECT_EQ(unit->pointBase.Get(), Find("EnemySpots/T1"));
    for (int i = 0; i < 64 * 10 && !unit->isStayOnPoint; ++i) Frames(1);
    ASSERT_TRUE(unit->isStayOnPoint);
    EXPECT_TRUE(Listed(wc->activeUnits, unit));
    EXPECT_TRUE(Listed(wc->allEnemyUnits, unit));

    unit->GetDamage(1000);
    EXPECT_EQ(barracks->CurrentCountAllUnit(), 0) << "the barracks heard of the death";
    // Taking the only spot refilled the stack; the death pushes the spot once more.
    EXPECT_EQ(enemySpots->emptyPoints.size(), 2u) << "its spot is given back";
    EXPECT_FALSE(Listed(wc->activeUnits, unit));
    EXPECT_FALSE(Listed(wc->allEnemyUnits, unit));
    // Another second for the cooldown. The dead unit's object stays for 5 s, so its address cannot
    // have been given to the replacement and comparing the two pointers is meaningful.
    Frames(64);
    BotController* replacement = barracks->spawnUnit.Get();
    ASSERT_NE(replacement, nullptr);
    EXPECT_NE(replacement, unit);
    EXPECT_EQ(replacement->pointBase.Get(), Find("EnemySpots/T1"));
}

TEST_F(UnitBehaviour, SoundsPlayOnlyWhileSoundIsOnAtTheMomentOfPlaying) {
    BotController* unit = Spawn();
    AudioSource* shotSound = unit->audioSource.Get();
    AudioSource* engine = unit->audioSourceStepTurret.Get();
    ASSERT_TRUE(shotSound && engine);
    // The order counts: "absent" can only be tested before the first SetInt, since the key stays
    // in the store afterwards. "1" comes last and leaves the sound on for the checks after the
    // loop.
    const struct {
        const char* setting;  // the stored "SoundEnable", or none
        bool heard;
    } cases[] = {{nullptr, false}, {"0", false}, {"2", false}, {"1", true}};
    for (const auto& c : cases) {
        if (c.setting) world->prefs.SetInt("SoundEnable", std::stoi(c.setting));
        // The counters run on from case to case, so each case looks at the difference.
        const int shots = shotSound->PlayCount(), runs = engine->PlayCount();
        unit->PlaySound();
        unit->SoundPlayStepTurret();
        EXPECT_EQ(shotSound->PlayCount() - shots, c.heard ? 1 : 0) << (c.setting ? c.setting : "absent");
        EXPECT_EQ(engine->PlayCount() - runs, c.heard ? 1 : 0) << (c.setting ? c.setting : "absent");
    }
    EXPECT_TRUE(engine->IsPlaying());
    unit->StopSoundStep();
    EXPECT_FALSE(engine->IsPlaying());

    // A shot plays its sound too.
    Frames(64 * 6);
    const int before = shotSound->PlayCount();
    Find("E1")->SetActive(true);
    unit->MoveToBase();
    Frames(64 * 2);
    EXPECT_FALSE(Roots("Shot").empty());
    // No target was in range earlier and no shot has been removed, so the shots in the scene are
    // exactly those fired since `before`, with one sound for each.
    EXPECT_EQ(shotSound->PlayCount() - before, static_cast<int>(Roots("Shot").size()));
}

}  // namespace
}  // namespace outpost::testing
