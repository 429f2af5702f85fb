/*
 * Each named unit template is loaded into a small field, ordered to a rally spot and stepped until
 * it reports that it stands there. The spot comes from the group's controller, the walk from the
 * unit and the navigation mesh, and the final listing from the wave controller. The mesh must
 * exist before a unit is made, and the unit needs its targets and its spot before the order to
 * walk.
 */
#include <gtest/gtest.h>

#include <string>

#include "TestWorld.h"
#include "level/WaveController.h"
#include "platform/navigation/NavigationWorld.h"
#include "units/BotController.h"
#include "units/PointsUnitsController.h"

namespace outpost::testing {
namespace {

// The authored rally spots and unit templates: every kind, flyers at their height included,
// takes up its post on a spot of the authored group.
constexpr const char* kField = R"({
  "layers": ["Default", "Ground", "Player", "Enemy", "Building", "Resource", "UI", "Drop",
             "PlayerUnit", "EnemyBuilding", "PlayerBuilding", "RallyPoint", "PlayerShot", "EnemyShot"],
  "layerCollisions": { "RallyPoint": ["PlayerUnit", "Enemy"],
                       "PlayerUnit": ["Player", "RallyPoint", "EnemyShot", "Default"],
                       "Enemy": ["Player", "RallyPoint", "PlayerShot", "Default"] },
  "objects": [
    { "name": "Level", "components": [ { "type": "WaveController" } ] },
    { "name": "Ground", "layer": "Ground", "position": [0, -0.5, 0],
      "components": [ { "type": "BoxCollider", "size": [80, 1, 80], "navMesh": "Walkable" } ] },
    { "name": "PlayerHq", "position": [0, 0, -30] },
    { "name": "EnemyHq", "position": [0, 0, 30] },
    { "name": "Spawn", "position": [0, 0, -12] },
    { "template": "templates/rally/rally_spots.json", "name": "Spots", "position": [0, 0, 0] }
  ] })";

class FlyerRally : public ::testing::TestWithParam<std::string> {};

TEST_P(FlyerRally, EveryKindTakesUpItsPostOnAnAuthoredSpot) {
    auto world = MakeWorld();
    Scene& scene = world->scene();
    scene.LoadFromString(kField);
    ASSERT_TRUE(scene.navigation->HasMesh());
    auto* spots = scene.FindFirst<PointsUnitsController>();
    auto* wc = scene.FindFirst<WaveController>();
    const std::string path = "templates/units/" + GetParam() + ".json";
    const Template tmpl{path, &world->templates.Get(path)};
    SceneObject* copy = scene.Instantiate(tmpl, scene.Find("Spawn")->transform.Position(), Quat(1, 0, 0, 0),
                                          &spots->object());
    auto* unit = copy->GetComponent<BotController>();
    ASSERT_NE(unit, nullptr);
    unit->SetParametrs(nullptr, scene.Find("PlayerHq"), scene.Find("EnemyHq"), scene.Find("EnemyHq"), wc);
    // The kind is read back from the unit itself, so the template's own value decides how it moves
    // and at what height.
    unit->SetIndividualParametrs(unit->typeBarracks, false, false, false, nullptr);
    // GetPoint() shows the top spot without taking it and AddUnit() takes it, so the unit must
    // hold its spot before the walk starts and the group is told last.
    unit->pointBase = spots->GetPoint();
    unit->MoveToPointBase();
    spots->AddUnit(unit);
    // The limit is 1200 frames of 1/60 s, or 20 s of play; the loop ends early once the unit
    // stands.
    for (int i = 0; i < 60 * 20 && !unit->isStayOnPoint; ++i) scene.Frame(1.0f / 60);
    EXPECT_TRUE(unit->isStayOnPoint) << GetParam() << " never took up its post";
    // A count of one catches a unit that was left out as well as one that was listed twice.
    EXPECT_EQ(std::count(wc->activeUnits.begin(), wc->activeUnits.end(), Ref<BotController>(unit)), 1);
}

INSTANTIATE_TEST_SUITE_P(Kinds, FlyerRally,
                         ::testing::Values("player_soldier", "player_tank", "player_hummer", "player_airplane",
                                           "player_helicopter", "enemy_airplane"),
                         [](const auto& info) { return info.param; });

}  // namespace
}  // namespace outpost::testing
