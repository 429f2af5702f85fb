#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "../TestWorld.h"
#include "platform/render/Camera.h"
#include "platform/render/HealthBar.h"
#include "platform/render/Images.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/Overlay.h"
#include "render_test_support.h"
#include "ChildProcess.h"

namespace outpost::testing {
namespace {

constexpr int kW = 270, kH = 480;
const Rgb kSky{51, 102, 153};  // the test scenes' background #336699

// A camera at the origin looking along +z, a sun from above, and whatever the test adds.
std::string SceneWith(const std::string& objects) {
    return R"({ "objects": [
        { "name": "Camera", "components": [ { "type": "Camera", "backgroundColor": "#336699", "fieldOfView": 60 } ] },
        { "name": "Sun", "rotation": [50, 30, 0], "components": [ { "type": "Light", "shadows": false,
            "ambient": [0.5, 0.5, 0.5], "intensity": 0.6 } ] })" +
           std::string(objects.empty() ? "" : ",") + objects + "] }";
}

class OffscreenRenderTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = MakeWorld();
        const std::string problem = surface.Open(*world, kW, kH);
        if (!problem.empty()) GTEST_SKIP() << "no EGL display can be made here: " << problem;
    }
    ImageData Render(const std::string& objects, int frames = 1) {
        world->scene().LoadFromString(SceneWith(objects));
        Step(world->scene(), frames);
        return surface.Pixels();
    }
    std::unique_ptr<World> world;
    OffscreenSurface surface;
};

TEST_F(OffscreenRenderTest, RedCubeAppearsWhereTheProjectionPutsIt) {
    const ImageData img = Render(R"({ "name": "Cube", "position": [1.5, 1, 8], "components": [
        { "type": "MeshRenderer", "primitive": "Box", "color": [1, 0, 0, 1] } ] })");
    ASSERT_EQ(img.width, kW);
    ASSERT_EQ(img.height, kH);
    const Camera* cam = Camera::Main(world->scene());
    const Vec3 s = cam->WorldToScreenPoint({1.5f, 1, 8});
    const int px = static_cast<int>(s.x), py = kH - 1 - static_cast<int>(s.y);
    ASSERT_GT(px, kW / 2);  // right of centre
    ASSERT_LT(py, kH / 2);  // above centre
    const Rgb centre = PixelAt(img, px, py);
    EXPECT_GT(centre.r, 120);
    EXPECT_LT(centre.g, 30);
    EXPECT_LT(centre.b, 30);
    // The cube's projected edge: 0.5 m beside its centre on the near face (z = 7.5).
    const Vec3 edge = cam->WorldToScreenPoint({2.0f, 1, 7.5f});
    const int halfWidth = static_cast<int>(edge.x - s.x);
    EXPECT_TRUE(Near(PixelAt(img, px + halfWidth + 4, py), kSky));
    EXPECT_GT(PixelAt(img, px + halfWidth - 3, py).r, 120);
    // Far from it, only the sky.
    EXPECT_TRUE(Near(PixelAt(img, 10, kH - 10), kSky));
    EXPECT_TRUE(Near(PixelAt(img, kW / 4, kH * 3 / 4), kSky));
    EXPECT_GE(surface.renderer().Stats().drawCalls, 1);
    EXPECT_EQ(surface.renderer().Stats().triangles, 12);
}

TEST_F(OffscreenRenderTest, FullyTransparentMaterialDrawsNothingAndHalfBlends) {
    ImageData img = Render(R"({ "name": "Ghost", "position": [0, 0, 6], "components": [
        { "type": "MeshRenderer", "primitive": "Sphere", "color": [1, 1, 1, 0] } ] })");
    EXPECT_TRUE(Near(PixelAt(img, kW / 2, kH / 2), kSky, 0));
    EXPECT_EQ(surface.renderer().Stats().triangles, 0);

    // The game fades a mesh by setting its material's colour at run time.
    auto* mr = world->scene().Find("Ghost")->GetComponent<MeshRenderer>();
    mr->SetColor({1, 0, 0, 0.5f});
    Step(world->scene(), 1);
    img = surface.Pixels();
    const Rgb half = PixelAt(img, kW / 2, kH / 2);
    EXPECT_GT(half.r, kSky.r + 20);  // some red over the sky
    EXPECT_LT(half.r, 230);
    EXPECT_GT(half.b, 40);           // and the sky still shows through
}

TEST_F(OffscreenRenderTest, ImageFilledHalfwayCoversTheLeftHalfOfItsRectangle) {
    // A 540 x 200 reference-pixel image in the middle of the screen, filled to 0.5.
    const ImageData img = Render(R"({ "name": "Canvas", "components": [ { "type": "Canvas" } ], "children": [
        { "name": "Bar", "components": [
            { "type": "RectTransform", "sizeDelta": [540, 200] },
            { "type": "Image", "color": [0, 1, 0, 1], "filled": true, "fillAmount": 0.5 } ] } ] })");
    // On a 270 x 480 screen the scale factor is 0.25: the bar spans x 67.5..202.5, y 215..265.
    const int y = kH / 2;
    for (int x : {70, 100, 130}) EXPECT_TRUE(Near(PixelAt(img, x, y), {0, 255, 0}, 2)) << x;
    for (int x : {140, 170, 200, 230}) EXPECT_TRUE(Near(PixelAt(img, x, y), kSky)) << x;
    EXPECT_TRUE(Near(PixelAt(img, 100, 205), kSky));  // above the bar
    EXPECT_TRUE(Near(PixelAt(img, 100, 225), {0, 255, 0}, 2));
}

// Draws a white 40 x 8 bar through a matrix turning it a quarter about (100, 100).
class RotatedBar : public Component {
public:
    void OnOverlay() override {
        Overlay* o = Overlay::Of(scene());
        if (!o || !o->IsRepaint()) return;
        const Mat4 saved = o->Matrix();
        Mat4 m = glm::translate(Mat4(1), Vec3(100, 100, 0));
        m = glm::rotate(m, glm::radians(90.0f), Vec3(0, 0, 1));
        o->SetMatrix(m);
        o->DrawTexture({0, 0, 40, 8}, Sprite{"white"}, {1, 1, 1, 1});
        o->SetMatrix(saved);
    }
    static void Reflect(Reflection<RotatedBar>&) {}
};

TEST_F(OffscreenRenderTest, OverlayDrawsThroughARotatedMatrix) {
    world->types.Register<RotatedBar>("RotatedBar");
    const ImageData img = Render(R"({ "name": "Marker", "components": [ { "type": "RotatedBar" } ] })");
    // Turned a quarter in y-down overlay space, x runs down the screen and y to the left:
    // the bar covers x 92..100 and y 100..140.
    EXPECT_TRUE(Near(PixelAt(img, 96, 120), {255, 255, 255}, 2));
    EXPECT_TRUE(Near(PixelAt(img, 96, 138), {255, 255, 255}, 2));
    EXPECT_TRUE(Near(PixelAt(img, 120, 104), kSky));  // where the unturned bar would be
    EXPECT_TRUE(Near(PixelAt(img, 104, 120), kSky));
    EXPECT_TRUE(Near(PixelAt(img, 96, 145), kSky));
    // The matrix is restored after the draw.
    EXPECT_EQ(Overlay::Of(world->scene())->Matrix(), Mat4(1));
}

TEST_F(OffscreenRenderTest, LikeObjectsAreDrawnInOneInstancedCall) {
    std::string objects;
    for (int i = 0; i < 300; ++i) {
        if (i) objects += ",";
        objects += R"({ "name": "U)" + std::to_string(i) + R"(", "position": [)" + std::to_string(i % 20 - 10) + ", -2, " +
                   std::to_string(10 + i / 20) + R"(], "components": [ { "type": "MeshRenderer", "primitive": "Capsule",
                       "size": [0.3, 0.3, 0.3], "color": [0.2, 0.8, 0.2, 1] } ] })";
    }
    Render(objects);
    EXPECT_EQ(surface.renderer().Stats().drawCalls, 1);
    EXPECT_EQ(surface.renderer().Stats().instances, 300);
}

TEST_F(OffscreenRenderTest, HealthBarShowsItsFillFromTheLeftOverTheUnit) {
    // A bar 2 m x 0.5 m, a quarter full, 1 m over an object 6 m ahead; nothing else is drawn.
    const ImageData img = Render(R"({ "name": "Unit", "position": [0, -1, 6], "components": [
        { "type": "HealthBar", "fill": 0.25, "size": [2, 0.5], "offset": [0, 1, 0],
          "fillColor": [0, 1, 0, 1], "backColor": [1, 0, 0, 1] } ] })");
    const Camera* cam = Camera::Main(world->scene());
    auto screen = [&](Vec3 p) {
        const Vec3 s = cam->WorldToScreenPoint(p);
        return std::pair{static_cast<int>(s.x), kH - 1 - static_cast<int>(s.y)};
    };
    // Along the bar at mid-height: green over its first quarter, red over the rest.
    const struct {
        float x;
        Rgb colour;
    } along[] = {{-0.9f, {0, 255, 0}}, {-0.6f, {0, 255, 0}}, {-0.4f, {255, 0, 0}}, {0.0f, {255, 0, 0}},
                 {0.9f, {255, 0, 0}}, {1.1f, kSky}, {-1.1f, kSky}};
    for (const auto& a : along) {
        const auto [px, py] = screen({a.x, 0, 6});
        EXPECT_TRUE(Near(PixelAt(img, px, py), a.colour, 2)) << "at x " << a.x;
    }
    for (float y : {0.4f, -0.4f}) {  // above and below it
        const auto [px, py] = screen({0, y, 6});
        EXPECT_TRUE(Near(PixelAt(img, px, py), kSky)) << "at y " << y;
    }
    EXPECT_EQ(surface.renderer().Stats().triangles, 4);  // two rectangles
    EXPECT_EQ(surface.renderer().Stats().drawCalls, 1);

    // Set at run time, the fill follows; a full bar shows no back.
    world->scene().Find("Unit")->GetComponent<HealthBar>()->Fill(1);
    Step(world->scene(), 1);
    const ImageData full = surface.Pixels();
    const auto [px, py] = screen({0.9f, 0, 6});
    EXPECT_TRUE(Near(PixelAt(full, px, py), {0, 255, 0}, 2));
    EXPECT_EQ(surface.renderer().Stats().triangles, 2);
}

TEST_F(OffscreenRenderTest, HealthBarsOfACrowdShareOneDrawCall) {
    std::string objects;
    for (int i = 0; i < 50; ++i) {
        if (i) objects += ",";
        objects += R"({ "name": "U)" + std::to_string(i) + R"(", "position": [)" + std::to_string(i % 10 - 5) + ", -2, " +
                   std::to_string(10 + i / 10) + R"(], "components": [ { "type": "HealthBar", "fill": 0.5 } ] })";
    }
    Render(objects);
    EXPECT_EQ(surface.renderer().Stats().drawCalls, 1);
    EXPECT_EQ(surface.renderer().Stats().triangles, 50 * 4);
}

TEST_F(OffscreenRenderTest, TrailLeavesARibbonAlongThePathTaken) {
    Render(R"({ "name": "Bolt", "position": [-2, 0, 8], "components": [
        { "type": "TrailRenderer", "time": 5, "startWidth": 0.6, "endWidth": 0.6,
          "startColor": [1, 1, 0, 1], "endColor": [1, 1, 0, 1] } ] })");
    Transform& t = world->scene().Find("Bolt")->transform;
    for (int i = 1; i <= 8; ++i) {
        t.SetPosition({-2 + 0.5f * i, 0, 8});
        Step(world->scene(), 1);
    }
    const ImageData img = surface.Pixels();
    const Camera* cam = Camera::Main(world->scene());
    auto at = [&](Vec3 p) {
        const Vec3 s = cam->WorldToScreenPoint(p);
        return PixelAt(img, static_cast<int>(s.x), kH - 1 - static_cast<int>(s.y));
    };
    for (float x : {-1.5f, 0.0f, 1.5f}) EXPECT_TRUE(Near(at({x, 0, 8}), {255, 255, 0}, 2)) << "at x " << x;
    EXPECT_TRUE(Near(at({0, 0.6f, 8}), kSky));  // beyond its half width
    EXPECT_TRUE(Near(at({-2.8f, 0, 8}), kSky));  // before it started
}

TEST(OffscreenShell, ScreenshotFlagWritesThePngOfTheFrameAtThatTime) {
    TempDir dir;
    {
        std::ofstream scene(dir / "scene.json");
        scene << SceneWith(R"({ "name": "Cube", "position": [0, 0, 5], "components": [
            { "type": "MeshRenderer", "color": [1, 0, 0, 1] } ] })");
    }
    const std::string cmd = ChildCommand(OUTPOST_BINARY) + " --offscreen --scene " + (dir / "scene.json").string() +
                            " --prefs " + (dir / "p.sqlite").string() + " --screenshot " + (dir / "shot.png").string() +
                            " --screenshot-at 0.25 2>" + (dir / "err.txt").string();
    const int rc = std::system(cmd.c_str());
    std::ifstream err(dir / "err.txt");
    const std::string errText((std::istreambuf_iterator<char>(err)), {});
    if (errText.find("no display") != std::string::npos || errText.find("no OpenGL") != std::string::npos)
        GTEST_SKIP() << "no EGL display can be made here: " << errText;
    ASSERT_EQ(rc, 0) << errText;
    ImageData img;
    ASSERT_TRUE(LoadPng(dir / "shot.png", img));
    EXPECT_EQ(img.width, 540);
    EXPECT_EQ(img.height, 960);
    EXPECT_GT(PixelAt(img, 270, 480).r, 120);   // the cube in the middle
    EXPECT_TRUE(Near(PixelAt(img, 20, 20), kSky));
}

}  // namespace
}  // namespace outpost::testing
