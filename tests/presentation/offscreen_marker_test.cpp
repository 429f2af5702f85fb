/*
 * Checks the marker that shows where tracked objects are: an icon over an object in view, or an
 * icon pinned to a margin with an arrow beside it. Most tests load a scene, place objects,
 * register them with the marker and repaint the overlay by hand, then compare the draw commands
 * with positions worked out beforehand. World space has y up, while overlay pixels have y down.
 * Other tests cover the mirroring of points behind the camera, the list of tracked objects, and
 * the saved settings that decide whether the marker shows.
 */
#include <gtest/gtest.h>

#include "TestWorld.h"
#include "platform/render/Camera.h"
#include "platform/ui/Overlay.h"
#include "presentation/OffscreenMarker.h"

namespace outpost::testing {
namespace {

// A camera at the origin looking along +z, a marker with named icons, and two objects to track.
constexpr const char* kScene = R"({ "objects": [
  { "name": "Cam", "components": [ { "type": "Camera", "fieldOfView": 60 } ] },
  { "name": "Marker", "components": [ { "type": "OffscreenMarker", "iconResource": "icon_resource",
      "iconBuildings": "icon_building", "iconInteractionBuildingExchange": "icon_exchange",
      "iconInteractionBuildingLeveling": "icon_leveling", "arrow": "arrow" } ] },
  { "name": "Target" },
  { "name": "Other" }
]})";

// The worked example of the 1080 x 1920 portrait screen.
constexpr float kIcon = 76.8f;
constexpr float kArrowW = 61.44f;
constexpr float kArrowH = 54.857f;
// Limits for the icon's centre: half an icon, one arrow height and 75 pixels from the side, 38.4 +
// 54.857 + 75 = 168.257. On the right it is 1080 - 168.257 = 911.743.
constexpr float kMinX = 168.257f, kMaxX = 911.743f;
// The same sum with 160 pixels at the top and bottom: 38.4 + 54.857 + 160 = 253.257, and 1920 -
// 253.257 = 1666.743.
constexpr float kMinY = 253.257f, kMaxY = 1666.743f;
// Half the icon plus half the arrow's height, 38.4 + 27.429.
constexpr float kArrowDistance = 65.829f;
// Leaves room for the constants above being rounded to three decimals.
constexpr float kTol = 0.01f;

class Marker : public ::testing::Test {
protected:
    // Called by the test instead of SetUp so that a test can choose its screen size. It has to
    // return void, because a failing ASSERT returns from the function it stands in.
    void Load(Vec2 screen = {1080, 1920}) {
        world = MakeWorld();
        world->device.SetScreenSize(screen);
        world->scene().LoadFromString(kScene);
        marker = world->scene().Find("Marker")->GetComponent<OffscreenMarker>();
        overlay = Overlay::Of(world->scene());
        ASSERT_NE(overlay, nullptr);
    }
    SceneObject* Obj(const char* name) { return world->scene().Find(name); }
    // Gives the commands of this repaint, without those of earlier ones. Read them before
    // repainting again.
    const std::vector<Overlay::Command>& Repaint() {
        overlay->Repaint();
        return overlay->Commands();
    }
    // Where the arrow's drawing matrix puts a point of the arrow's rectangle.
    static Vec2 Map(const Overlay::Command& c, float x, float y) {
        const Vec4 p = c.matrix * Vec4(x, y, 0, 1);
        return {p.x, p.y};
    }
    std::unique_ptr<World> world;
    OffscreenMarker* marker = nullptr;
    Overlay* overlay = nullptr;
};

TEST_F(Marker, AnEmptyListDrawsNothing) {
    Load();
    EXPECT_TRUE(Repaint().empty());
}

// A point straight ahead of the camera projects to the middle of the screen, (540, 960). The
// rectangle starts at its top-left corner, so half an icon is taken off both coordinates.
TEST_F(Marker, AnObjectOnScreenGetsItsIconCentredOnItAndNoArrow) {
    Load();
    Obj("Target")->transform.SetPosition({0, 0, 10});
    marker->Register(Obj("Target"), TypeIcon::Resource);
    const auto& cmds = Repaint();
    ASSERT_EQ(cmds.size(), 1u);
    EXPECT_EQ(cmds[0].texture, "icon_resource");
    EXPECT_NEAR(cmds[0].rect.x, 540 - kIcon / 2, kTol);
    EXPECT_NEAR(cmds[0].rect.y, 960 - kIcon / 2, kTol);
    EXPECT_NEAR(cmds[0].rect.width, kIcon, kTol);
    EXPECT_NEAR(cmds[0].rect.height, kIcon, kTol);
    EXPECT_EQ(cmds[0].tint, (Color{1, 1, 1, 1}));
}

struct EdgeCase {
    // Used as the last part of the test's name, so it must be unique in the table and hold only
    // letters and digits.
    const char* name;
    Vec3 target;
    Vec2 centre;     // the icon's centre, overlay pixels (y down)
    // A unit vector with y down, so an arrow pointing up is (0, -1).
    Vec2 direction;  // where the arrow's tip points
};

// Adds the table's parameter to the Marker fixture, so these tests can use Load, Repaint and Map
// too.
class MarkerEdges : public Marker, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(MarkerEdges, AnOffScreenObjectIsPinnedToTheMarginWithAnArrowTowardsIt) {
    const EdgeCase& c = GetParam();
    Load();
    Obj("Target")->transform.SetPosition(c.target);
    marker->Register(Obj("Target"), TypeIcon::Building);
    const auto& cmds = Repaint();
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[0].texture, "icon_building");
    EXPECT_NEAR(cmds[0].rect.x + kIcon / 2, c.centre.x, kTol);
    EXPECT_NEAR(cmds[0].rect.y + kIcon / 2, c.centre.y, kTol);

    const Overlay::Command& arrow = cmds[1];
    EXPECT_EQ(arrow.texture, "arrow");
    // The rectangle sits at the origin: the arrow's place and turn are held entirely in the
    // matrix, so the points below are taken through Map.
    EXPECT_EQ(arrow.rect, (Rect{0, 0, arrow.rect.width, arrow.rect.height}));
    EXPECT_NEAR(arrow.rect.width, kArrowW, kTol);
    EXPECT_NEAR(arrow.rect.height, kArrowH, kTol);
    // The arrow's centre lies the arrow distance from the icon's centre; the middle of the
    // texture's top edge is the tip, half the arrow's height further out.
    const Vec2 middle = Map(arrow, kArrowW / 2, kArrowH / 2);
    const Vec2 tip = Map(arrow, kArrowW / 2, 0);
    const Vec2 tail = Map(arrow, kArrowW / 2, kArrowH);
    // For the case on the right the middle is at 911.743 + 65.829 = 977.572 and the tip at 977.572
    // + 27.429 = 1005, which leaves exactly the 75 pixel margin to the edge at 1080.
    const Vec2 expectMiddle = c.centre + kArrowDistance * c.direction;
    EXPECT_NEAR(middle.x, expectMiddle.x, kTol);
    EXPECT_NEAR(middle.y, expectMiddle.y, kTol);
    EXPECT_NEAR(tip.x, expectMiddle.x + kArrowH / 2 * c.direction.x, kTol);
    EXPECT_NEAR(tip.y, expectMiddle.y + kArrowH / 2 * c.direction.y, kTol);
    EXPECT_NEAR(tail.x, expectMiddle.x - kArrowH / 2 * c.direction.x, kTol);
    EXPECT_NEAR(tail.y, expectMiddle.y - kArrowH / 2 * c.direction.y, kTol);
    // The drawing matrix is put back after the arrow.
    EXPECT_EQ(overlay->Matrix(), Mat4(1));
}

// Targets 1000 units to the side at depth 10 are far out of view, so one coordinate is pinned to
// its limit while the other stays at the centre, 540 or 960. World up becomes the smaller overlay
// y, so "Above" expects kMinY.
INSTANTIATE_TEST_SUITE_P(
    Table, MarkerEdges,
    ::testing::Values(EdgeCase{"RightLevelWithTheCentre", {1000, 0, 10}, {kMaxX, 960}, {1, 0}},
                      EdgeCase{"Left", {-1000, 0, 10}, {kMinX, 960}, {-1, 0}},
                      EdgeCase{"Above", {0, 1000, 10}, {540, kMinY}, {0, -1}},
                      EdgeCase{"Below", {0, -1000, 10}, {540, kMaxY}, {0, 1}},
                      // Behind the camera and to its left: mirrored in front, it is on the left
                      // edge (projected as it is, it would wrap round to the right).
                      EdgeCase{"BehindToTheLeft", {-3, 0, -10}, {kMinX, 960}, {-1, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Marker, AFarCornerPinsBothCoordinatesAndTheArrowPointsAlongTheDiagonal) {
    Load();
    // Height and width are in the same ratio as the screen's, 1920 to 1080, so the object lies out
    // along the line from the screen's centre to its top-right corner.
    Obj("Target")->transform.SetPosition({1000, 1000 * 1920.0f / 1080.0f, 10});
    marker->Register(Obj("Target"), TypeIcon::Resource);
    const auto& cmds = Repaint();
    ASSERT_EQ(cmds.size(), 2u);
    const Vec2 centre(cmds[0].rect.x + kIcon / 2, cmds[0].rect.y + kIcon / 2);
    EXPECT_NEAR(centre.x, kMaxX, kTol);
    EXPECT_NEAR(centre.y, kMinY, kTol);
    // Tip minus tail gives the way the arrow points. The bounds below ask only that it leans
    // clearly right and up, not for an exact angle.
    const Vec2 dir = glm::normalize(Map(cmds[1], kArrowW / 2, 0) - Map(cmds[1], kArrowW / 2, kArrowH));
    EXPECT_GT(dir.x, 0.3f);
    EXPECT_LT(dir.y, -0.3f);
}

// No repaint happens here: after Initialization, FixBehindCamera is called directly with world
// points.
TEST_F(Marker, ThePointsFixedBehindTheCamera) {
    Load();
    marker->Initialization();
    struct Case {
        Vec3 in, out;
    };
    // The camera is at the origin looking along +z, so z is the signed distance in front of it,
    // and mirroring turns -4 into 4 while x and y stay. The float comparison is relative to the
    // value's size, so a z left at 0 would not pass for 0.00001.
    const Case cases[] = {
        {{1, 2, 5}, {1, 2, 5}},         // in front: unchanged
        {{1, 2, 0}, {1, 2, 0.00001f}},  // on the camera's plane: nudged forward
        {{1, 2, -4}, {1, 2, 4}},        // behind: mirrored in the plane
    };
    for (const Case& c : cases) {
        const Vec3 got = marker->FixBehindCamera(c.in);
        EXPECT_FLOAT_EQ(got.x, c.out.x);
        EXPECT_FLOAT_EQ(got.y, c.out.y);
        EXPECT_FLOAT_EQ(got.z, c.out.z);
    }
    // A turned camera mirrors along its own forward.
    Obj("Cam")->transform.SetPosition({0, 10, 0});
    // Forward is now (0, -1, 0). The point at y = 12 is 2 behind the camera at y = 10, so it is
    // mirrored to 2 in front, y = 8, with x and z unchanged.
    Obj("Cam")->transform.SetEulerAngles({90, 0, 0});  // looking straight down
    const Vec3 below = marker->FixBehindCamera({3, 12, 4});
    EXPECT_NEAR(below.x, 3, 1e-4);
    EXPECT_NEAR(below.y, 8, 1e-4);
    EXPECT_NEAR(below.z, 4, 1e-4);
}

TEST_F(Marker, RegisteringKeepsOneEntryPerObjectAndTheLatestIcon) {
    Load();
    struct Case {
        TypeIcon kind;
        const char* icon;
    };
    // Values outside the enum, here 7 and -1, fall back to the leveling icon.
    const Case cases[] = {{TypeIcon::Resource, "icon_resource"},
                          {TypeIcon::Building, "icon_building"},
                          {TypeIcon::InteractionBuildingExchange, "icon_exchange"},
                          {TypeIcon::InteractionBuildingLeveling, "icon_leveling"},
                          {static_cast<TypeIcon>(7), "icon_leveling"},
                          {static_cast<TypeIcon>(-1), "icon_leveling"}};
    for (const Case& c : cases) {
        marker->Register(Obj("Target"), c.kind);
        EXPECT_EQ(marker->icon.name, c.icon);
        EXPECT_EQ(marker->TrackedObjects().size(), 1u);
    }
    Obj("Target")->transform.SetPosition({0, 0, 10});
    Obj("Other")->transform.SetPosition({1, 0, 10});
    // The marker holds a single icon, so registering "Other" as a resource also changes the icon
    // drawn for "Target", which was leveling until now.
    marker->Register(Obj("Other"), TypeIcon::Resource);
    ASSERT_EQ(marker->TrackedObjects().size(), 2u);
    // Every tracked object shows the latest icon, drawn from the last entry to the first.
    const auto& cmds = Repaint();
    // Both objects are in view, so the two commands are two icons and no arrows.
    ASSERT_EQ(cmds.size(), 2u);
    EXPECT_EQ(cmds[0].texture, "icon_resource");
    EXPECT_EQ(cmds[1].texture, "icon_resource");
    EXPECT_GT(cmds[0].rect.x, cmds[1].rect.x);  // "Other", to the right, first
    marker->Remove();
    EXPECT_TRUE(marker->TrackedObjects().empty());
    EXPECT_TRUE(Repaint().empty());
}

TEST_F(Marker, DestroyedObjectsAreSkippedButStayListedUntilRemove) {
    Load();
    Obj("Target")->transform.SetPosition({0, 0, 10});
    marker->Register(Obj("Target"), TypeIcon::Resource);
    marker->Register(Obj("Other"), TypeIcon::Resource);
    world->scene().Destroy(Obj("Other"));
    // Destroy takes effect at the end of a frame, so the object is gone only after this step. Its
    // entry in the list remains and has to be passed over when painting.
    Step(world->scene(), 1);
    EXPECT_EQ(marker->TrackedObjects().size(), 2u);
    EXPECT_EQ(Repaint().size(), 1u);
}

// Hiding the marker does not clear its list, so "Target" is drawn again without being registered a
// second time.
TEST_F(Marker, AHiddenMarkerDrawsNothingAndKeepsItsList) {
    Load();
    Obj("Target")->transform.SetPosition({0, 0, 10});
    marker->Register(Obj("Target"), TypeIcon::Resource);
    marker->DeactivateMarker();
    EXPECT_TRUE(Repaint().empty());
    marker->ActivateMarker();
    EXPECT_EQ(Repaint().size(), 1u);
}

// The camera reference is cleared by hand. The repaint has to find a camera before it can place
// the icon, and it keeps the one it found.
TEST_F(Marker, AMissingCameraIsFoundAgainOnTheNextRepaint) {
    Load();
    Obj("Target")->transform.SetPosition({0, 0, 10});
    marker->Register(Obj("Target"), TypeIcon::Resource);
    marker->_camera = nullptr;
    EXPECT_EQ(Repaint().size(), 1u);
    EXPECT_NE(marker->_camera.Get(), nullptr);
}

TEST_F(Marker, SizesFollowTheScreenHeightAndMarginsStayInPixels) {
    Load({720, 1280});
    Obj("Target")->transform.SetPosition({1000, 0, 10});
    marker->Register(Obj("Target"), TypeIcon::Resource);
    const auto& cmds = Repaint();
    ASSERT_EQ(cmds.size(), 2u);
    // The icon is 1280 / 25 = 51.2 and the arrow 51.2 / 1.4 = 36.571 high, both smaller than on
    // the larger screen. The margin is still 75, so the centre is at 720 - 25.6 - 36.571 - 75 =
    // 582.829.
    const float icon = 1280 / 25.0f, arrowH = icon / 1.4f;
    EXPECT_NEAR(cmds[0].rect.width, icon, kTol);
    EXPECT_NEAR(cmds[0].rect.x + icon / 2, 720 - icon / 2 - arrowH - 75, kTol);
    EXPECT_NEAR(cmds[0].rect.y + icon / 2, 640, kTol);
    EXPECT_NEAR(cmds[1].rect.width, icon / 1.25f, kTol);
}

struct VisibilityCase {
    const char* name;
    // Values to save before the scene loads. -1 leaves the setting unset, as opposed to storing 0.
    int tutorialEnd, cheats;
    bool shownAtStart, shownByActivate;
};

// Does not build on Marker, because the settings must be saved before the scene is loaded and
// Marker's Load makes the world and loads the scene in one go.
class MarkerVisibility : public ::testing::TestWithParam<VisibilityCase> {};

TEST_P(MarkerVisibility, TheTutorialAndTheUnlockDecideWhetherItShows) {
    const VisibilityCase& c = GetParam();
    auto world = MakeWorld();
    if (c.tutorialEnd >= 0) world->prefs.SetInt("TutorialEnd", c.tutorialEnd);
    if (c.cheats >= 0) world->prefs.SetInt("CheatsActivate", c.cheats);
    world->scene().LoadFromString(kScene);
    SceneObject* object = world->scene().Find("Marker");
    auto* m = object->GetComponent<OffscreenMarker>();
    // No frame has been stepped yet, so loading the scene alone has already decided whether the
    // marker shows.
    EXPECT_EQ(object->ActiveSelf(), c.shownAtStart);
    // Hidden first so that ActivateMarker starts from the same state in each case. Otherwise a
    // marker already showing would look as if the call had shown it.
    m->DeactivateMarker();
    EXPECT_FALSE(object->ActiveSelf());
    m->ActivateMarker();
    EXPECT_EQ(object->ActiveSelf(), c.shownByActivate);
}

// The two decisions differ. At the start only a TutorialEnd of 1 hides the marker, so 2 still
// shows it and CheatsActivate plays no part. ActivateMarker refuses for 1 and 2 alike, and also
// when CheatsActivate is 1. Unset settings behave like 0.
INSTANTIATE_TEST_SUITE_P(Table, MarkerVisibility,
                         ::testing::Values(VisibilityCase{"FreshInstall", -1, -1, true, true},
                                           VisibilityCase{"TutorialRunning", 0, 0, true, true},
                                           VisibilityCase{"TutorialEnded", 1, 0, false, false},
                                           VisibilityCase{"UnlockUsed", 0, 1, true, false},
                                           VisibilityCase{"OtherTutorialValue", 2, 0, true, false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace outpost::testing
