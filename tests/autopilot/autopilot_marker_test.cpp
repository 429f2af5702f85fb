#include <gtest/gtest.h>

#include <string>

#include "TestWorld.h"
#include "autopilot/Autopilot.h"
#include "autopilot/ScreenReader.h"
#include "platform/render/Camera.h"
#include "presentation/OffscreenMarker.h"

namespace outpost::testing {
namespace {

// The game's camera over the hero, the guidance marker, a finished building the marker stays
// over (its site's counter gone: a bomb laid there), and an unfinished site far to the left.
// Nothing else to do: no deposit, no building's pad, nothing carried.
constexpr const char* kBase = R"({ "objects": [
  { "name": "Camera", "position": [0, 18, -14], "rotation": [50, 0, 0],
    "components": [ { "type": "Camera", "fieldOfView": 50 } ] },
  { "name": "Marker", "components": [ { "type": "OffscreenMarker", "iconResource": "icon_resource",
      "iconBuildings": "icon_building", "iconInteractionBuildingExchange": "icon_exchange",
      "iconInteractionBuildingLeveling": "icon_leveling", "arrow": "arrow" } ] },
  { "name": "Hero" },
  { "name": "Built" },
  { "name": "Beyond" },
  { "name": "Site", "position": [-60, 0, 0], "children": [
    { "name": "Counter", "position": [0, 2.6, 0], "components": [ { "type": "Canvas", "renderMode": "WorldSpace" } ], "children": [
      { "name": "Panel", "children": [ { "name": "Text", "components": [ { "type": "Text", "text": "0/20" } ] } ] } ] } ] }
]})";

// Where the marker's icons stop on a 1080 x 1920 screen (its area's right edge, pixels).
constexpr float kMarkerAreaRight = 911.743f;

constexpr int kMovesOn = 120;  // the frame the guidance may move on

enum class Then { Stays, MovesToTheSite, MovesBeyond };

struct MarkerCase {
    const char* name;
    bool atTheEdge;  // the building's point right at the marker area's edge (else well in view)
    Then then;       // what the guidance does at kMovesOn
    int way;         // the way walked after that: -1 left, +1 right, 0 none
};

class AutopilotMarker : public ::testing::TestWithParam<MarkerCase> {};

// As the camera follows the hero's steps, the marker over a building right at the edge of its
// area is pinned with its arrow one frame and stands over the building the next. That flip is
// no way to walk; a marker that moved on to another target is followed at once, from the same
// edge too.
TEST_P(AutopilotMarker, TheEdgeFlipOverAFinishedBuildingIsNoGoalAMarkerThatMovedOnIs) {
    const MarkerCase& c = GetParam();
    auto world = MakeWorld();
    world->device.SetScreenSize({1080, 1920});
    Scene& scene = world->scene();
    scene.LoadFromString(kBase);
    SceneObject* camera = scene.Find("Camera");
    SceneObject* built = scene.Find("Built");
    auto* marker = scene.Find("Marker")->GetComponent<OffscreenMarker>();
    ASSERT_NE(marker, nullptr);

    // The building a few pixels inside the area's edge: a step of the camera 0.1 m to the left
    // takes it past the edge.
    float x = 3;
    if (c.atTheEdge) {
        const autopilot::ScreenReader screen(scene);
        float lo = 0, hi = 40;
        for (int i = 0; i < 40; ++i) {
            x = (lo + hi) / 2;
            (screen.OnScreen({x, 0, 0})->x < kMarkerAreaRight - 3 ? lo : hi) = x;
        }
    }
    built->transform.SetPosition({x, 0, 0});
    scene.Find("Beyond")->transform.SetPosition({x + 60, 0, 0});
    marker->Register(built, TypeIcon::Building);

    // Drags before the guidance moves on (after a first half second), and in the second after
    // it (the hero here does not move: later on it steps round what it takes for a wall).
    Autopilot pilot(AutopilotOptions{});
    int before = 0, left = 0, right = 0;
    double t = 0;
    for (int frame = 0; frame < 8 * 60; ++frame) {
        if (frame == kMovesOn && c.then != Then::Stays) {
            marker->Remove();
            marker->Register(scene.Find(c.then == Then::MovesToTheSite ? "Site" : "Beyond"), TypeIcon::Building);
        }
        pilot.BeforeFrame(*world, t);
        for (const PointerEvent& e : scene.input.pointerEvents) {
            if (e.kind != PointerEvent::Kind::Drag || frame < 30) continue;
            if (frame < kMovesOn || c.then == Then::Stays) ++before;
            else if (frame < kMovesOn + 50) (e.position.x < 540 ? left : right) += 1;
        }
        scene.input.pointerEvents.clear();  // the hero stays put: only the camera steps
        camera->transform.SetPosition({frame % 2 ? -0.1f : 0.0f, 18, -14});
        scene.Frame(1.0f / 60);
        t += 1.0 / 60;
    }
    EXPECT_EQ(before, 0) << "no way to walk while the marker stays over the finished building";
    if (c.way != 0) {
        // Followed from the next frame on, every frame.
        EXPECT_GE(c.way < 0 ? left : right, 48) << "left " << left << ", right " << right;
        EXPECT_EQ(c.way < 0 ? right : left, 0) << "left " << left << ", right " << right;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AutopilotMarker,
    ::testing::Values(MarkerCase{"FlipsAtTheEdge", true, Then::Stays, 0},
                      MarkerCase{"FlipsThenMovesToASiteElsewhere", true, Then::MovesToTheSite, -1},
                      MarkerCase{"InViewThenMovesBeyondIt", false, Then::MovesBeyond, +1}),
    [](const ::testing::TestParamInfo<MarkerCase>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace outpost::testing
