/*
 * Checks how a camera maps world points to pixels and back, and how a virtual camera rig places
 * it. The fixture builds a world with a 1080 by 1920 screen and one active camera; each test then
 * sets a transform, a viewport or a rig and compares the result with values worked out by hand.
 * The projection tests need no frames, while the rig moves the camera only when the scene is
 * stepped.
 */
#include <gtest/gtest.h>

#include "../TestWorld.h"
#include "platform/render/Camera.h"
#include "platform/render/CameraRig.h"

namespace outpost::testing {
namespace {

class CameraTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = MakeWorld();
        world->device.SetScreenSize({1080, 1920});
        cam = world->scene().CreateObject("Cam")->AddComponent<Camera>();
        world->scene().Activate(cam->object());
    }
    std::unique_ptr<World> world;
    // Owned by the scene inside world, so it is valid only while world lives.
    Camera* cam = nullptr;
};

TEST_F(CameraTest, WorldToScreenFollowsThePerspectiveOfTheLeftHandedFrame) {
    cam->transform().localPosition = {0, 0, -10};
    // Thirty degrees is half of a 60 degree vertical field of view. The half height is about 5.77
    // at distance 10, and the half width follows from the aspect ratio: 5.77 * 0.5625, about 3.25.
    const float halfH = std::tan(glm::radians(30.0f)) * 10;  // visible half height 10 m ahead
    const float halfW = halfH * 1080.0f / 1920.0f;
    struct Case {
        Vec3 world;
        Vec3 screen;
    } cases[] = {
        {{0, 0, 0}, {540, 960, 10}},
        {{halfW, 0, 0}, {1080, 960, 10}},          // x right is screen right
        {{0, halfH, 0}, {540, 1920, 10}},          // y up is screen up (origin bottom-left)
        {{-halfW / 2, -halfH / 2, 0}, {270, 480, 10}},
        {{0, 0, 10}, {540, 960, 20}},              // further along z is deeper
        {{0, 0, -15}, {540, 960, -5}},             // behind the camera: negative depth
    };
    for (const Case& c : cases) {
        const Vec3 s = cam->WorldToScreenPoint(c.world);
        // Positions are compared to a twentieth of a pixel, while depth is in world units and gets
        // a tighter bound.
        EXPECT_NEAR(s.x, c.screen.x, 0.05f) << c.world.x << "," << c.world.y << "," << c.world.z;
        EXPECT_NEAR(s.y, c.screen.y, 0.05f) << c.world.x << "," << c.world.y << "," << c.world.z;
        EXPECT_NEAR(s.z, c.screen.z, 1e-3f);
    }
}

TEST_F(CameraTest, TurnedCameraProjectsAlongItsForwardAndBack) {
    cam->transform().SetEulerAngles({0, 90, 0});  // yaw 90: looks along +x
    EXPECT_NEAR(cam->Forward().x, 1, 1e-5f);
    Vec3 s = cam->WorldToScreenPoint({5, 0, 0});
    EXPECT_NEAR(s.x, 540, 0.05f);
    EXPECT_NEAR(s.z, 5, 1e-4f);
    // Yaw +90 turns the camera's right (1,0,0) into (0,0,-1): world -z is screen right.
    EXPECT_GT(cam->WorldToScreenPoint({5, 0, -1}).x, 540);
    cam->transform().SetEulerAngles({90, 0, 0});  // pitch 90: looks down
    // The camera is still at the origin, so a point 4 below it lies straight ahead at depth 4.
    s = cam->WorldToScreenPoint({0, -4, 0});
    EXPECT_NEAR(s.x, 540, 0.05f);
    EXPECT_NEAR(s.y, 960, 0.05f);
    EXPECT_NEAR(s.z, 4, 1e-4f);
    // Round trip through the screen.
    const Vec3 back = cam->ScreenToWorldPoint(cam->WorldToScreenPoint({1, -4, 2}));
    // The screen point keeps its depth in z, without which a pixel would name only a ray and not
    // one point.
    EXPECT_NEAR(back.x, 1, 1e-3f);
    EXPECT_NEAR(back.y, -4, 1e-3f);
    EXPECT_NEAR(back.z, 2, 1e-3f);
}

TEST_F(CameraTest, PixelRectFollowsTheScreenAndViewportFractions) {
    EXPECT_EQ(cam->PixelRect(), (Rect{0, 0, 1080, 1920}));
    cam->rect = {0.5f, 0, 0.5f, 0.25f};
    world->device.SetScreenSize({540, 960});
    // The fractions are x, y, width and height of the current screen: 0.5 * 540 = 270 and 0.25 *
    // 960 = 240. The screen changed after rect was set, so a rectangle cached earlier would fail
    // here.
    EXPECT_EQ(cam->PixelRect(), (Rect{270, 0, 270, 240}));
}

TEST_F(CameraTest, RigPlacesCameraBehindTargetByDistanceAndOffsetEachLateFrame) {
    Scene& scene = world->scene();
    scene.LoadFromString(R"({ "objects": [
        { "name": "Hero", "position": [3, 0, 4] },
        { "name": "Rig", "rotation": [40, 0, 0], "components": [
            { "type": "VirtualCamera", "follow": { "ref": "Hero" }, "fieldOfView": 50 },
            { "type": "FramingTransposer", "cameraDistance": 10, "trackedObjectOffset": [0, 1, 0] } ] } ] })");
    Step(scene, 1);
    const Vec3 forward = QuatFromEuler({40, 0, 0}) * kForward;
    // The tracked point is the hero plus the offset, (3, 1, 4). Stepping back 10 along a view
    // pitched down by 40 degrees puts the camera near (3, 7.43, -3.66).
    Vec3 expected = Vec3(3, 1, 4) - forward * 10.0f;
    EXPECT_NEAR(glm::length(cam->Position() - expected), 0, 1e-4f);
    EXPECT_FLOAT_EQ(cam->fieldOfView, 50);
    // The hero projects onto the screen centre, below the tracked offset point.
    EXPECT_NEAR(cam->WorldToScreenPoint({3, 1, 4}).x, 540, 0.05f);
    EXPECT_NEAR(cam->WorldToScreenPoint({3, 1, 4}).y, 960, 0.05f);

    auto* framing = scene.Find("Rig")->GetComponent<VirtualCamera>()->Framing();
    ASSERT_NE(framing, nullptr);
    framing->CameraDistance(6);
    framing->TrackedObjectOffset({1, 0, 0});
    // The target moves together with both settings, and a single frame must bring the camera all
    // the way to its new place, with no gradual approach.
    scene.Find("Hero")->transform.localPosition = {0, 0, 0};
    Step(scene, 1);
    // The tracked point is now (1, 0, 0), so the camera belongs near (1, 3.86, -4.60).
    expected = Vec3(1, 0, 0) - forward * 6.0f;
    EXPECT_NEAR(glm::length(cam->Position() - expected), 0, 1e-4f);
    // The rig's rotation was not touched, so the view direction must stay the same.
    EXPECT_NEAR(glm::length(cam->Forward() - forward), 0, 1e-5f);
}

}  // namespace
}  // namespace outpost::testing
