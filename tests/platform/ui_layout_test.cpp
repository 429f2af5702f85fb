#include <functional>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "TestWorld.h"
#include "platform/core/Sequence.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Font.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"

namespace outpost::testing {
namespace {

// What the UI says of one element and one point.
struct Seen {
    std::optional<Rect> rect;
    const SceneObject* hit = nullptr;
    size_t drawnVertices = 0;
};

// Asks the UI where things are in its frame hook, then makes `change` (so the layout of the
// frame so far is what stands when the change comes), and asks again at the frame's very end,
// after the render step.
class LayoutChanger : public Component {
public:
    std::function<void()> change;
    std::string watched;
    Vec2 point{0, 0};
    Seen before, atEnd;

    void OnFrame() override {
        if (!change) return;
        before = Look();
        change();
        change = nullptr;
        StartSequence(AtEnd());
    }
    Seen Look() const {
        const UiSystem& ui = *UiSystem::Of(scene());
        Seen s;
        if (const SceneObject* o = scene().Find(watched)) s.rect = ui.ScreenRect(*o);
        s.hit = ui.HitTest(point);
        s.drawnVertices = ui.ScreenDraw().vertices.size();
        return s;
    }
    Sequence AtEnd() {
        co_await EndOfFrame();
        atEnd = Look();
    }
    static void Reflect(Reflection<LayoutChanger>&) {}
};

// A 540 x 960 screen (scale factor 0.5). The panel sits 100 reference pixels in from the
// lower-left corner, 200 square, with a label; the side box is 400 square in the top-right corner.
const char* kScreen = R"({ "objects": [
  { "name": "Changer", "components": [ { "type": "LayoutChanger" } ] },
  { "name": "Canvas", "components": [ { "type": "Canvas" } ], "children": [
    { "name": "Side", "components": [
        { "type": "RectTransform", "anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1], "sizeDelta": [400, 400] },
        { "type": "Image" } ] },
    { "name": "Panel", "components": [
        { "type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0],
          "anchoredPosition": [100, 100], "sizeDelta": [200, 200] },
        { "type": "Image" }, { "type": "CanvasGroup" } ],
      "children": [ { "name": "Label", "components": [ { "type": "Text", "text": "1" } ] } ] } ] } ] })";

struct LayoutChange {
    const char* name;
    std::function<void(Scene&, World&)> change;
    std::string watched;             // the element whose rectangle is checked
    std::optional<Rect> rect;        // where it is after the change, screen pixels (y up)
    Vec2 point;                      // a point checked for what the pointer hits there
    std::string hit;                 // the path of what it hits; empty: nothing
    int drawn = 0;                   // the drawing has more vertices (+1), fewer (-1), the same (0)
};

TEST(UiLayout, AChangeInAFrameIsWhatThatFramesDrawingAndTheNextPointerSee) {
    const LayoutChange cases[] = {
        {"text", [](Scene& s, World&) { s.Find("Canvas/Panel/Label")->GetComponent<Text>()->SetText("12345"); },
         "Canvas/Panel", Rect{50, 50, 100, 100}, {100, 100}, "Canvas/Panel", +1},
        {"shown", [](Scene& s, World&) { s.Find("Canvas/Panel")->SetActive(false); },
         "Canvas/Panel", std::nullopt, {100, 100}, "", -1},
        {"anchors", [](Scene& s, World&) { s.Find("Canvas/Panel")->GetComponent<RectTransform>()->anchoredPosition = {500, 300}; },
         "Canvas/Panel", Rect{250, 150, 100, 100}, {300, 200}, "Canvas/Panel", 0},
        // Into the side box: (680, 1520) + (100, 100) in reference pixels.
        {"parent", [](Scene& s, World&) {
             s.Find("Canvas/Panel")->transform.SetParent(&s.Find("Canvas/Side")->transform, false);
         },
         "Canvas/Side/Panel", Rect{390, 810, 100, 100}, {440, 860}, "Canvas/Side/Panel", 0},
        // Twice as wide: the canvas is 2160 reference pixels wide and the side box follows its corner.
        {"screen size", [](Scene&, World& w) { w.device.SetScreenSize({1080, 960}); },
         "Canvas/Side", Rect{880, 760, 200, 200}, {980, 860}, "Canvas/Side", 0},
        {"raycasts", [](Scene& s, World&) { s.Find("Canvas/Panel")->GetComponent<CanvasGroup>()->blocksRaycasts = false; },
         "Canvas/Panel", Rect{50, 50, 100, 100}, {100, 100}, "", 0},
    };
    for (const LayoutChange& c : cases) {
        SCOPED_TRACE(c.name);
        auto world = MakeWorld();
        world->types.Register<LayoutChanger>("LayoutChanger");
        world->device.SetScreenSize({540, 960});
        Scene& scene = world->scene();
        scene.LoadFromString(kScreen);
        Step(scene, 1);
        UiSystem& ui = *UiSystem::Of(scene);
        ASSERT_EQ(ui.ScreenRect(*scene.Find("Canvas/Panel")), (Rect{50, 50, 100, 100}));
        const size_t drawnBefore = ui.ScreenDraw().vertices.size();

        auto* changer = scene.Find("Changer")->GetComponent<LayoutChanger>();
        changer->watched = c.watched;
        changer->point = c.point;
        changer->change = [&scene, &world, &c] { c.change(scene, *world); };
        Step(scene, 1);
        ASSERT_EQ(changer->before.drawnVertices, drawnBefore);  // laid out and drawn before the change

        const SceneObject* expectedHit = c.hit.empty() ? nullptr : scene.Find(c.hit);
        ASSERT_EQ(expectedHit == nullptr, c.hit.empty());
        const bool textDrawn = ui.UiFont().Loaded() || std::string(c.name) != "text";
        for (const auto& [when, seen] : {std::pair{"at the frame's end", changer->atEnd},
                                         std::pair{"after the frame", changer->Look()}}) {
            SCOPED_TRACE(when);
            EXPECT_EQ(seen.rect, c.rect);
            EXPECT_EQ(seen.hit, expectedHit);
            if (!textDrawn) continue;
            const int moved = (seen.drawnVertices > drawnBefore) - (seen.drawnVertices < drawnBefore);
            EXPECT_EQ(moved, c.drawn) << seen.drawnVertices << " vertices drawn, " << drawnBefore << " before";
        }
    }
}

// A run that asks nothing of the UI never lays it out, yet a query between frames gets the
// screen as it stands (asan: nothing destroyed is read), and the canvases' scale factors
// follow the screen every frame.
TEST(UiLayout, QueriesBetweenFramesSeeTheSceneAsItStands) {
    auto world = MakeWorld();
    world->types.Register<LayoutChanger>("LayoutChanger");
    world->device.SetScreenSize({540, 960});
    Scene& scene = world->scene();
    scene.LoadFromString(kScreen);
    Step(scene, 2);
    const Canvas* canvas = scene.Find("Canvas")->GetComponent<Canvas>();
    EXPECT_FLOAT_EQ(canvas->ScaleFactor(), 0.5f);
    world->device.SetScreenSize({1080, 1920});
    Step(scene, 1);
    EXPECT_FLOAT_EQ(canvas->ScaleFactor(), 1.0f);

    UiSystem& ui = *UiSystem::Of(scene);
    SceneObject* panel = scene.Find("Canvas/Panel");
    ASSERT_EQ(ui.ScreenRect(*panel), (Rect{100, 100, 200, 200}));
    // Moved between frames: the next query sees it moved.
    panel->GetComponent<RectTransform>()->anchoredPosition = {0, 0};
    Step(scene, 1);
    EXPECT_EQ(ui.ScreenRect(*panel), (Rect{0, 0, 200, 200}));

    // Destroyed in a frame whose end still asks the UI (the layout then has it): a query
    // after the frame never hands it out.
    const SceneObject* side = scene.Find("Canvas/Side");
    auto* changer = scene.Find("Changer")->GetComponent<LayoutChanger>();
    changer->watched = "Canvas/Side";
    changer->point = {1000, 1800};
    changer->change = [&scene] { scene.Destroy(scene.Find("Canvas/Side")); };
    Step(scene, 1);
    ASSERT_EQ(changer->atEnd.hit, side);
    ASSERT_EQ(scene.Find("Canvas/Side"), nullptr);
    EXPECT_EQ(ui.HitTest({1000, 1800}), nullptr);
    for (const UiSystem::Element& e : ui.Elements()) EXPECT_NE(e.object, side);
}

}  // namespace
}  // namespace outpost::testing
