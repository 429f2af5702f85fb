/*
 * Checks the camera's zoom towards and away from the hero, and the follower that keeps a fixed
 * offset from its target. The zoom tests step a small rig frame by frame and compare the distance
 * and offset of its framing component with values worked out by hand. Both zoom directions are
 * coroutines that take their first step inside the call, move by a fixed amount each frame and
 * cancel each other when started. The follower test builds a scene of its own and looks at
 * positions and tilt.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "TestWorld.h"
#include "hero/CameraController.h"
#include "hero/FollowerController.h"
#include "platform/render/CameraRig.h"

namespace outpost::testing {
namespace {

// A power of two, so repeated steps add up without rounding and the step count can be recovered
// from the distance afterwards.
constexpr float kDt = 1.0f / 64;
// 8 units a second at 1/64 s frames: steps of 0.125, exact in binary.
constexpr const char* kRig = R"({ "objects": [
  { "name": "Rig", "components": [
      { "type": "CameraController", "_virtualCamera": { "ref": "Rig/Virtual", "component": "VirtualCamera" },
        "speedCamera": 8, "defaultDistance": 12, "levelingDistacne": 8, "levelingOffset": [0, 2, 4] } ],
    "children": [ { "name": "Virtual", "rotation": [40, 0, 0], "components": [
        { "type": "VirtualCamera" }, { "type": "FramingTransposer", "cameraDistance": 12 } ] } ] }
]})";

// Holds one rig at distance 12 with a levelling distance of 8. Tests may write to framing directly
// to start from another distance.
class CameraZoom : public ::testing::Test {
protected:
    void SetUp() override {
        world = MakeWorld();
        world->scene().LoadFromString(kRig);
        camera = world->scene().Find("Rig")->GetComponent<CameraController>();
        framing = world->scene().Find("Rig/Virtual")->GetComponent<FramingTransposer>();
        // Runs one frame before the test body, so that every test starts with components that have
        // already been updated.
        Step(world->scene(), 1, kDt);
    }
    void Frames(int n) { Step(world->scene(), n, kDt); }
    float Distance() const { return framing->cameraDistance; }
    Vec3 Offset() const { return framing->trackedObjectOffset; }
    std::unique_ptr<World> world;
    CameraController* camera = nullptr;
    FramingTransposer* framing = nullptr;
};

TEST_F(CameraZoom, TheFramingComponentIsFoundBeforeTheFirstFrame) {
    // The scene text gives the controller only its virtual camera, so an equal pointer shows that
    // it found the framing component on that object by itself.
    EXPECT_EQ(camera->_framingTransposer.Get(), framing);
}

TEST_F(CameraZoom, AZoomInStepsEveryFrameAndStopsJustBelowTheLevelingDistance) {
    camera->StartApproximation();
    EXPECT_FLOAT_EQ(Distance(), 12 - 0.125f);  // the first step runs at once
    const Vec3 first = Offset();
    EXPECT_NEAR(first.y, 2 * 0.125f, 1e-5);  // moved by t = speed x frame time towards the target
    EXPECT_NEAR(first.z, 4 * 0.125f, 1e-5);
    // Far more than the 32 frames that remain, so the coroutine has to end by its own condition.
    Frames(100);
    EXPECT_FALSE(camera->IsRunning(camera->startApproximationCoroutine));
    EXPECT_LT(Distance(), 8);
    // The zoom goes on while the distance is not yet below 8. After 32 steps it is exactly 8, so a
    // 33rd step is taken: 12 - 33 x 0.125 = 7.875.
    EXPECT_GE(Distance(), 8 - 0.125f);  // overshoot by at most one step
    // 33 steps from 12 to 7.875; each closes an eighth of the remaining offset.
    EXPECT_FLOAT_EQ(Distance(), 7.875f);
    // What is left of the offset after n steps is 0.875 to the power n. For 33 steps that is about
    // 0.012, so y ends near 1.976 instead of 2.
    const float closed = 1 - std::pow(0.875f, 33.0f);
    EXPECT_NEAR(Offset().y, 2 * closed, 1e-4);
    EXPECT_NEAR(Offset().z, 4 * closed, 1e-4);
    const float settled = Distance();
    Frames(10);
    EXPECT_FLOAT_EQ(Distance(), settled);
}

TEST_F(CameraZoom, AZoomInBelowTheLevelingDistanceChangesNothing) {
    // Already below 8, so not even the immediate first step may run. The offset is set to a value
    // that any step would disturb.
    framing->cameraDistance = 7.5f;
    framing->trackedObjectOffset = {1, 1, 1};
    camera->StartApproximation();
    Frames(20);
    EXPECT_FLOAT_EQ(Distance(), 7.5f);
    EXPECT_EQ(Offset(), Vec3(1, 1, 1));
}

TEST_F(CameraZoom, AZoomOutMidwayStopsTheZoomInAndReturnsFromWhereItStands) {
    camera->StartApproximation();
    Frames(10);
    // The immediate step and ten frames make 11 steps, so this is 12 - 1.375 = 10.625.
    const float midway = Distance();
    const Vec3 midOffset = Offset();
    ASSERT_GT(midway, 8);
    ASSERT_LT(midway, 12);
    camera->ResetCamera();
    EXPECT_FALSE(camera->IsRunning(camera->startApproximationCoroutine));
    // The way back also takes its first step inside the call, giving 10.75, and pulls the offset
    // towards zero.
    EXPECT_FLOAT_EQ(Distance(), midway + 0.125f);
    EXPECT_LT(glm::length(Offset()), glm::length(midOffset));
    float previous = Distance();
    for (int i = 0; i < 60; ++i) {
        Frames(1);
        EXPECT_GE(Distance(), previous);  // never zooms in again
        previous = Distance();
    }
    EXPECT_FALSE(camera->IsRunning(camera->resetCameraCoroutine));
    EXPECT_GT(Distance(), 12);
    EXPECT_LE(Distance(), 12 + 0.125f);  // just above the default distance
    // The offset shrinks by an eighth each step and stands wherever the last step left it.
    const int steps = static_cast<int>(std::lround((Distance() - midway) / 0.125f));
    // From 10.625 to 12.125 is 12 steps, which leaves about a fifth of the offset. It does not
    // reach zero, because the distance alone ends the zoom out.
    const Vec3 expected = midOffset * std::pow(0.875f, static_cast<float>(steps));
    EXPECT_NEAR(glm::distance(Offset(), expected), 0, 1e-4);
}

TEST_F(CameraZoom, AZoomInMidwayOfAZoomOutStopsIt) {
    // Starts between the two limits, so there is room to move both ways: out to 9.625 in five
    // steps, then in to below 8.
    framing->cameraDistance = 9;
    camera->ResetCamera();
    Frames(4);
    camera->StartApproximation();
    EXPECT_FALSE(camera->IsRunning(camera->resetCameraCoroutine));
    Frames(100);
    EXPECT_LT(Distance(), 8);
    EXPECT_GE(Distance(), 8 - 0.125f);
}

TEST_F(CameraZoom, WithoutARigNothingMoves) {
    // Clears only the controller's reference. The fixture's own pointer still reads the component,
    // which shows that neither call touched it.
    camera->_framingTransposer = nullptr;
    camera->StartApproximation();
    camera->ResetCamera();
    Frames(5);
    EXPECT_FLOAT_EQ(Distance(), 12);
}

// The hero is turned by 90 degrees on purpose: an offset that followed the turn would swing the
// eye out along x instead of leaving it behind on z.
TEST(Follower, KeepsItsOffsetFromTheTargetTiltedFortyDegreesDown) {
    auto world = MakeWorld();
    world->scene().LoadFromString(R"({ "objects": [
      { "name": "Hero", "position": [1, 0, 2], "rotation": [0, 90, 0] },
      { "name": "Eye", "components": [ { "type": "FollowerController", "target": { "ref": "Hero" },
          "offset": [0, 12, -10] } ] } ]})");
    SceneObject* hero = world->scene().Find("Hero");
    SceneObject* eye = world->scene().Find("Eye");
    Step(world->scene(), 1);
    EXPECT_NEAR(glm::distance(eye->transform.Position(), Vec3(1, 12, -8)), 0, 1e-5);
    // One frame is enough to arrive, so the follower does not smooth its motion: (-5, 1, 7) + (0,
    // 12, -10) = (-5, 13, -3).
    hero->transform.SetPosition({-5, 1, 7});
    Step(world->scene(), 1);
    EXPECT_NEAR(glm::distance(eye->transform.Position(), Vec3(-5, 13, -3)), 0, 1e-5);
    // The hero's turn is not followed: only the fixed tilt.
    const Vec3 forward = eye->transform.Forward();
    EXPECT_NEAR(forward.x, 0, 1e-5);
    EXPECT_NEAR(forward.y, -std::sin(glm::radians(40.0f)), 1e-5);
    EXPECT_NEAR(forward.z, std::cos(glm::radians(40.0f)), 1e-5);

    world->scene().Destroy(hero);
    Step(world->scene(), 2);  // a lost target leaves the follower where it was
    EXPECT_NEAR(glm::distance(eye->transform.Position(), Vec3(-5, 13, -3)), 0, 1e-5);
}

}  // namespace
}  // namespace outpost::testing
