/*
 * Runs the UI through whole frames and checks layout, pointer routing and drawing, then tests text
 * layout and keyboard steering on their own. The routing tests share a fixture that loads a small
 * scene on a half-scale screen. They queue pointer events or scripted clicks in the scene's input,
 * step a frame, and read what the recorder, the probe or the UI system then holds. Pointer events
 * are given in reference pixels with y down, while layout rectangles and the positions handed to
 * elements are screen pixels with y up. The text and keyboard tests need no world and call their
 * functions directly.
 */
#include <gtest/gtest.h>

#include "../TestWorld.h"
#include "Probe.h"
#include "platform/render/Camera.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Font.h"
#include "platform/ui/KeyboardSteering.h"
#include "platform/ui/PointerHandler.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/UiSystem.h"

namespace outpost::testing {
namespace {

// Records what the UI hands it.
class PointerRecorder : public Component, public PointerHandler {
public:
    // Note appends to both lists together, so positions[i] belongs to events[i].
    std::vector<std::string> events;
    std::vector<Vec2> positions;
    void OnPointerDown(const PointerData& p) override { Note("down", p); }
    void OnDrag(const PointerData& p) override { Note("drag", p); }
    void OnPointerUp(const PointerData& p) override { Note("up", p); }
    void OnPointerClick(const PointerData& p) override { Note("click", p); }
    void Note(const char* what, const PointerData& p) {
        events.push_back(what);
        positions.push_back(p.position);
    }
    static void Reflect(Reflection<PointerRecorder>&) {}
};

// A screen canvas with a pad in the lower-left quarter and a button over the top right;
// a fully see-through panel (blocksRaycasts false) lies over the pad.
const char* kUi = R"({ "objects": [
  { "name": "Target", "components": [ { "type": "Probe" } ] },
  { "name": "Canvas", "components": [ { "type": "Canvas" } ], "children": [
    { "name": "Pad", "components": [
        { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0.5, 0.5], "sizeDelta": [0, 0] },
        { "type": "Image", "color": [1, 1, 1, 0.2] }, { "type": "PointerRecorder" } ] },
    { "name": "Settings", "components": [
        { "type": "RectTransform", "anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1],
          "anchoredPosition": [-20, -20], "sizeDelta": [200, 100] } ],
      "children": [ { "name": "Button", "components": [ { "type": "Image" },
          { "type": "Button", "onClick": [ { "target": "Target", "component": "Probe", "method": "Add", "args": [5] } ] } ] } ] },
    { "name": "Glass", "components": [ { "type": "CanvasGroup", "blocksRaycasts": false } ], "children": [
        { "name": "Sheet", "components": [ { "type": "Image", "color": [0, 0, 0, 0.1] } ] } ] } ] } ] })";

// The screen is 540 x 960, so one reference pixel is half a screen pixel. pad and target are plain
// pointers to components in the scene that world owns, so they must not be used once that world or
// those objects are gone.
class UiRoutingTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = MakeWorld();
        RegisterProbes(*world);
        // The scene text names PointerRecorder, so the type has to be registered before the scene
        // is loaded.
        world->types.Register<PointerRecorder>("PointerRecorder");
        world->device.SetScreenSize({540, 960});  // scale factor 0.5
        world->scene().LoadFromString(kUi);
        Step(world->scene(), 1);
        pad = world->scene().Find("Canvas/Pad")->GetComponent<PointerRecorder>();
        target = world->scene().Find("Target")->GetComponent<Probe>();
    }
    // This only queues the event: nothing reaches an element until the next Step, which handles
    // the queue in order. x and y are reference pixels from the top-left corner, so the bottom
    // right of this screen is (1080, 1920).
    void Pointer(PointerEvent::Kind kind, float x, float y) {
        world->scene().input.pointerEvents.push_back({kind, {x, y}});
    }
    std::unique_ptr<World> world;
    PointerRecorder* pad = nullptr;
    Probe* target = nullptr;
};

// Offsets and sizes are scaled by 0.5 before they land on the screen. Settings ends 20 x 0.5 = 10
// short of the right edge, at 530, and is 100 wide, so it starts at 430. Its top is at 950 and its
// bottom at 900.
TEST_F(UiRoutingTest, LayoutFollowsAnchorsPivotAndTheCanvasScale) {
    UiSystem* ui = UiSystem::Of(world->scene());
    ASSERT_NE(ui, nullptr);
    EXPECT_FLOAT_EQ(world->scene().Find("Canvas")->GetComponent<Canvas>()->ScaleFactor(), 0.5f);
    // The pad's anchors span half of each side and sizeDelta adds nothing: 0.5 x 540 = 270 and 0.5
    // x 960 = 480.
    EXPECT_EQ(*ui->ScreenRect(*world->scene().Find("Canvas/Pad")), (Rect{0, 0, 270, 480}));
    // 200 x 100 reference pixels, 20 in from the top-right corner: in screen pixels (y up).
    EXPECT_EQ(*ui->ScreenRect(*world->scene().Find("Canvas/Settings")), (Rect{430, 900, 100, 50}));
    // A child without its own RectTransform fills its parent.
    EXPECT_EQ(*ui->ScreenRect(*world->scene().Find("Canvas/Settings/Button")), (Rect{430, 900, 100, 50}));
}

// The glass sheet covers the pad, but its group does not block raycasts, so the press goes through
// to the pad.
TEST_F(UiRoutingTest, DownDragAndUpReachTheElementUnderThePointerWithScreenPositions) {
    // Reference pixels, y down: (200, 1500) is inside the pad (lower-left quarter).
    Pointer(PointerEvent::Kind::Down, 200, 1500);
    Pointer(PointerEvent::Kind::Drag, 300, 1400);
    // The press is handled in this frame and the release in the next, so the UI has to remember
    // the pressed element from one frame to the other.
    Step(world->scene(), 1);
    // The drag keeps going to the pad even when the pointer leaves it.
    Pointer(PointerEvent::Kind::Drag, 900, 200);
    // On screen this is (450, 860), outside the pad's 270 x 480. The pad still gets the up, but no
    // click follows because the release is not over it.
    Pointer(PointerEvent::Kind::Up, 900, 200);
    Step(world->scene(), 1);
    EXPECT_EQ(pad->events, (std::vector<std::string>{"down", "drag", "drag", "up"}));
    ASSERT_EQ(pad->positions.size(), 4u);
    EXPECT_EQ(pad->positions[0], Vec2(100, 210));  // x * 0.5, 960 - y * 0.5
    EXPECT_EQ(pad->positions[1], Vec2(150, 260));
    EXPECT_EQ(pad->positions[3], Vec2(450, 860));
    // The release point also lies below the button, which starts at y = 900, so the probe is not
    // called.
    EXPECT_EQ(target->calls, 0);
}

// The two points are ten reference pixels apart on both axes, so a click depends on the element
// being the same, not on the pointer staying still. The up is delivered before the click.
TEST_F(UiRoutingTest, PressAndReleaseOnTheSameElementIsAClick) {
    Pointer(PointerEvent::Kind::Down, 100, 1800);
    Pointer(PointerEvent::Kind::Up, 110, 1790);
    Step(world->scene(), 1);
    EXPECT_EQ(pad->events, (std::vector<std::string>{"down", "up", "click"}));
}

TEST_F(UiRoutingTest, AClickCallsTheButtonsBoundOperationAndAClickOutsideDoesNothing) {
    // A scripted click names its element by path and needs no position. The binding passes 5 to
    // Add, so one click shows as 5 and a second brings the total to 10.
    world->scene().input.clicks.push_back("Canvas/Settings/Button");
    Step(world->scene(), 1);
    EXPECT_EQ(target->calls, 5);
    // Down on the button but up elsewhere, and a press on empty screen: no clicks.
    Pointer(PointerEvent::Kind::Down, 960, 80);
    // The press at (960, 80) is (480, 920) on screen, inside the button. This release is (250,
    // 510), just above the pad's top at 480, so it hits neither, and the pad has to stay silent as
    // well.
    Pointer(PointerEvent::Kind::Up, 500, 900);
    Pointer(PointerEvent::Kind::Down, 700, 900);
    Pointer(PointerEvent::Kind::Up, 700, 900);
    Step(world->scene(), 1);
    EXPECT_EQ(target->calls, 5);
    EXPECT_TRUE(pad->events.empty());
    // A real press on it works like the scripted one.
    Pointer(PointerEvent::Kind::Down, 960, 80);
    Pointer(PointerEvent::Kind::Up, 960, 80);
    Step(world->scene(), 1);
    EXPECT_EQ(target->calls, 10);
}

// Naming a button by path does not force the click through: the scripted click is still subject to
// the button's state.
TEST_F(UiRoutingTest, HiddenOrNonInteractableButtonsTakeNoClicks) {
    auto* button = world->scene().Find("Canvas/Settings/Button")->GetComponent<Button>();
    button->interactable = false;
    world->scene().input.clicks.push_back("Canvas/Settings/Button");
    Step(world->scene(), 1);
    EXPECT_EQ(target->calls, 0);
    // Put back to true so that only the hidden parent can stop the second click.
    button->interactable = true;
    // The parent is hidden, not the button itself, so this also checks that being inactive carries
    // down to children.
    world->scene().Find("Canvas/Settings")->SetActive(false);
    world->scene().input.clicks.push_back("Canvas/Settings/Button");
    Step(world->scene(), 1);
    EXPECT_EQ(target->calls, 0);
}

// A group on the canvas object itself counts as well as the nested one. Only alpha is multiplied,
// which is why red is checked to be still 1.
TEST_F(UiRoutingTest, CanvasGroupAlphaMultipliesTheColoursOfItsSubtree) {
    world->scene().LoadFromString(R"({ "objects": [ { "name": "C2", "components": [ { "type": "Canvas", "sortingOrder": 5 },
        { "type": "CanvasGroup", "alpha": 0.5 } ], "children": [
        { "name": "Inner", "components": [ { "type": "CanvasGroup", "alpha": 0.5 } ], "children": [
          { "name": "Img", "components": [ { "type": "Image", "color": [1, 0, 0, 0.8] } ] } ] } ] } ] })");
    Step(world->scene(), 1);
    const DrawList& draw = UiSystem::Of(world->scene())->ScreenDraw();
    ASSERT_FALSE(draw.Empty());
    // Drawn last (highest sorting order): 0.8 x 0.5 x 0.5.
    EXPECT_FLOAT_EQ(draw.vertices.back().color.a, 0.2f);
    EXPECT_FLOAT_EQ(draw.vertices.back().color.r, 1.0f);
}

// A value of 25 out of 100 gives a quarter of the bar. The bar is 400 x 0.5 = 200 screen pixels
// wide, so the fill is 50 wide and starts at the bar's left edge. At 100 it is as wide as the bar.
TEST_F(UiRoutingTest, SliderValueSizesItsFillRect) {
    world->scene().LoadFromString(R"({ "objects": [ { "name": "C3", "components": [ { "type": "Canvas" } ], "children": [
        { "name": "Bar", "components": [ { "type": "RectTransform", "sizeDelta": [400, 40] },
            { "type": "Slider", "maxValue": 100, "value": 25, "fillRect": { "ref": "C3/Bar/Fill" } } ],
          "children": [ { "name": "Fill", "components": [ { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1],
              "sizeDelta": [0, 0] }, { "type": "Image" } ] } ] } ] } ] })");
    Step(world->scene(), 1);
    UiSystem* ui = UiSystem::Of(world->scene());
    const Rect bar = *ui->ScreenRect(*world->scene().Find("C3/Bar"));
    Rect fill = *ui->ScreenRect(*world->scene().Find("C3/Bar/Fill"));
    EXPECT_FLOAT_EQ(fill.width, bar.width * 0.25f);
    EXPECT_FLOAT_EQ(fill.x, bar.x);
    world->scene().Find("C3/Bar")->GetComponent<Slider>()->Value(100);
    Step(world->scene(), 1);
    fill = *ui->ScreenRect(*world->scene().Find("C3/Bar/Fill"));
    EXPECT_FLOAT_EQ(fill.width, bar.width);
}

// The canvas has a rotation of its own, 90 degrees about y, which would fail the plane check below
// if it were used for drawing. It has to be replaced by the camera's.
TEST_F(UiRoutingTest, WorldSpaceCanvasFacesTheCamera) {
    world->scene().LoadFromString(R"({ "objects": [
        { "name": "Cam", "rotation": [40, 20, 0], "components": [ { "type": "Camera" } ] },
        { "name": "Bar", "position": [3, 2, 5], "rotation": [0, 90, 0], "components": [
            { "type": "Canvas", "renderMode": "WorldSpace", "worldScale": 0.01 }, { "type": "RectTransform", "sizeDelta": [200, 20] } ],
          "children": [ { "name": "Fill", "components": [ { "type": "Image" } ] } ] } ] })");
    Step(world->scene(), 1);
    const DrawList& draw = UiSystem::Of(world->scene())->WorldDraw();
    // The single image makes two triangles, and the fixture's screen canvas adds nothing to the
    // world drawing.
    ASSERT_EQ(draw.vertices.size(), 6u);
    // A canvas that faces the camera lies in the plane through its position at right angles to the
    // camera's forward, so the offset of its vertices along forward is zero. Its width is 200 x
    // 0.01 = 2 along right.
    const Vec3 forward = QuatFromEuler({40, 20, 0}) * kForward;
    const Vec3 right = QuatFromEuler({40, 20, 0}) * kRight;
    for (const DrawVertex& v : draw.vertices) EXPECT_NEAR(glm::dot(v.position - Vec3(3, 2, 5), forward), 0, 1e-4f);
    // 2 m wide along the camera's right.
    EXPECT_NEAR(std::abs(glm::dot(draw.vertices[1].position - draw.vertices[0].position, right)), 2.0f, 1e-4f);
}

// The space moves the following text along but makes no quad, so the 5 is quad 2 and the sprite
// comes right after it as quad 3. The sprite is a square with the font size, 40, as its side.
TEST(TextLayoutTest, SpriteMarkupTakesASquareInlineAfterTheNumber) {
    const Font font;
    if (!font.Loaded()) GTEST_SKIP() << "no DejaVu Sans on this machine (fonts-dejavu-core)";
    const Rect box{0, 0, 600, 100};
    const TextLayout plain = LayoutText(font, "+25", 40, box, TextAlign::Left);
    const TextLayout marked = LayoutText(font, "+25 <sprite=0>", 40, box, TextAlign::Left);
    ASSERT_EQ(plain.quads.size(), 3u);
    ASSERT_EQ(marked.quads.size(), 4u);  // the tag itself is not drawn as letters
    const TextQuad& five = marked.quads[2];
    const TextQuad& sprite = marked.quads[3];
    EXPECT_EQ(five.codepoint, static_cast<uint32_t>('5'));
    EXPECT_EQ(sprite.sprite, 0);
    EXPECT_FLOAT_EQ(sprite.rect.width, 40);
    EXPECT_FLOAT_EQ(sprite.rect.height, 40);
    // After the 5 and the space, on the same line, level with the digits.
    EXPECT_GT(sprite.rect.x, five.rect.x + five.rect.width + 5);
    EXPECT_LT(sprite.rect.x, five.rect.x + five.rect.width + 40);
    EXPECT_LT(std::abs(sprite.rect.y - five.rect.y), 12);
    EXPECT_EQ(marked.lines, 1);
    // Centred text moves left to make room for the sprite.
    const TextLayout centred = LayoutText(font, "+25 <sprite=0>", 40, box, TextAlign::Center);
    // The last quad is the sprite, 40 wide, so its x plus 40 is the right end of the line. The
    // middle of the line should fall near 300, the middle of the 600 wide box.
    const float left = centred.quads.front().rect.x, rightEdge = centred.quads.back().rect.x + 40;
    EXPECT_NEAR((left + rightEdge) / 2, 300, 8);
}

TEST(TextLayoutTest, MarkupCasesAndLineBreaks) {
    const Font font;
    if (!font.Loaded()) GTEST_SKIP() << "no DejaVu Sans on this machine (fonts-dejavu-core)";
    struct Case {
        const char* text;
        std::vector<int> sprites;  // sprite index per quad, -1 for a letter
        // A line break adds a line but no quad, so the last case has two letters on 2 lines. The
        // malformed tag gives ten quads, one for each of its characters.
        int lines;
    } cases[] = {
        {"<sprite=0>", {0}, 1},
        {"a<sprite=2>b", {-1, 2, -1}, 1},
        {"<sprite=x>", {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1}, 1},  // not a tag: drawn as written
        {"1\n2", {-1, -1}, 2},
    };
    for (const Case& c : cases) {
        const TextLayout l = LayoutText(font, c.text, 30, {0, 0, 500, 100}, TextAlign::Left);
        std::vector<int> got;
        for (const TextQuad& q : l.quads) got.push_back(q.sprite);
        EXPECT_EQ(got, c.sprites) << c.text;
        EXPECT_EQ(l.lines, c.lines) << c.text;
    }
    // Lines too long for their box break at spaces, and nothing crosses the right edge.
    const TextLayout wrapped = LayoutText(font, "Next Wave 12.5", 40, {0, 0, 150, 200}, TextAlign::Left);
    // The text has three words and breaks at spaces, so 3 lines means that no two neighbouring
    // words share a line in a box 150 wide.
    EXPECT_EQ(wrapped.lines, 3);
    for (const TextQuad& q : wrapped.quads) EXPECT_LE(q.rect.x + q.rect.width, 150);
}

// Two keys for the same direction count once, and opposite keys cancel out. A diagonal is scaled
// to length 1, so W with D gives 1 / sqrt(2) = 0.7071 on both axes instead of 1. No keys must give
// plain zero, without dividing by a zero length.
TEST(KeyboardSteeringTest, WasdAndArrowsGiveTheJoysticksKindOfValue) {
    struct Case {
        std::set<std::string> keys;
        Vec2 value;
    } cases[] = {
        {{}, {0, 0}},
        {{"W"}, {0, 1}},
        {{"Down"}, {0, -1}},
        {{"A", "Left"}, {-1, 0}},
        {{"W", "D"}, {0.70710677f, 0.70710677f}},
        {{"A", "D"}, {0, 0}},
    };
    for (const Case& c : cases) {
        // A fresh Input for each case keeps keys from carrying over into the next one.
        Input in;
        in.keysDown = c.keys;
        const Vec2 v = KeyboardSteering(in);
        EXPECT_NEAR(v.x, c.value.x, 1e-6f);
        EXPECT_NEAR(v.y, c.value.y, 1e-6f);
    }
}

}  // namespace
}  // namespace outpost::testing
