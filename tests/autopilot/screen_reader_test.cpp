#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "TestWorld.h"
#include "autopilot/ScreenReader.h"
#include "platform/Probe.h"
#include "platform/ui/Overlay.h"

namespace outpost::testing {
namespace {

using autopilot::FirstNumber;
using autopilot::ScreenReader;
using autopilot::ShownWindow;

TEST(ScreenReaderNumbers, TheFirstWholeNumberOfAShownText) {
    const struct {
        const char* text;
        std::optional<int> number;
    } cases[] = {
        {"40", 40},          {"Total Number: 3", 3}, {"x7", 7}, {"Level 12", 12}, {"-12", -12},
        {"MAX", std::nullopt}, {"", std::nullopt},   {"3/6", 3}, {"99999999999", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(FirstNumber(c.text), c.number) << c.text;
}

// A HUD with a button of its own, a shop window with a price, an advertisement card, a close
// button and the tutorial's hand above the price card, and a hidden window. On a screen half
// the reference size, so reference pixels and screen pixels differ.
const char* kScreen = R"({ "objects": [
  { "name": "Target", "components": [ { "type": "Probe" } ] },
  { "name": "Hud", "components": [ { "type": "Canvas" } ], "children": [
    { "name": "Pause", "components": [
        { "type": "RectTransform", "anchorMin": [1, 1], "anchorMax": [1, 1], "pivot": [1, 1], "sizeDelta": [100, 100] },
        { "type": "Image" }, { "type": "Button" } ] } ] },
  { "name": "ShopWindow", "components": [ { "type": "Canvas", "sortingOrder": 2 } ], "children": [
    { "name": "Panel", "children": [
      { "name": "Buy", "components": [
          { "type": "RectTransform", "anchorMin": [0.25, 0.25], "anchorMax": [0.25, 0.25], "sizeDelta": [300, 300] },
          { "type": "Image" },
          { "type": "Button", "onClick": [ { "target": "Target", "component": "Probe", "method": "Add", "args": [5] } ] } ],
        "children": [
          { "name": "Level", "components": [ { "type": "Text", "text": "Level 2" } ] },
          { "name": "Cost", "components": [ { "type": "Text", "text": "40" } ] } ] },
      { "name": "Armour", "components": [
          { "type": "RectTransform", "anchorMin": [0.75, 0.25], "anchorMax": [0.75, 0.25], "sizeDelta": [300, 300] },
          { "type": "Image" }, { "type": "Button" } ],
        "children": [
          { "name": "Cost", "active": false, "components": [ { "type": "Text", "text": "25" } ] },
          { "name": "IconAD", "components": [ { "type": "Text", "text": "FREE" } ] } ] },
      { "name": "Close", "components": [
          { "type": "RectTransform", "anchorMin": [0.3, 0.45], "anchorMax": [0.3, 0.45], "sizeDelta": [120, 120] },
          { "type": "Image" }, { "type": "Button" } ] },
      { "name": "Finger", "components": [
          { "type": "RectTransform", "anchorMin": [0.25, 0.25], "anchorMax": [0.25, 0.25], "anchoredPosition": [0, 330],
            "sizeDelta": [200, 110] },
          { "type": "Text", "text": "v" } ] } ] } ] },
  { "name": "HiddenWindow", "active": false, "components": [ { "type": "Canvas" } ], "children": [
    { "name": "Close", "components": [ { "type": "Image" }, { "type": "Button" } ] } ] }
] })";

class ScreenReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = MakeWorld();
        RegisterProbes(*world);
        world->device.SetScreenSize({540, 960});
        world->scene().LoadFromString(kScreen);
        Step(world->scene(), 1);
    }
    Scene& scene() { return world->scene(); }
    std::unique_ptr<World> world;
};

TEST_F(ScreenReaderTest, AWindowIsTheShownButtonsUnderOneRootThatOneOfThemAnswers) {
    const auto windows = ScreenReader(scene()).Windows();
    // The HUD's lone button answers nothing and the hidden window is not on screen.
    ASSERT_EQ(windows.size(), 1u);
    const ShownWindow& shop = windows[0];
    EXPECT_EQ(shop.name, "ShopWindow");
    ASSERT_NE(shop.Button("Buy"), nullptr);
    ASSERT_NE(shop.Button("Armour"), nullptr);
    ASSERT_NE(shop.Button("Close"), nullptr);

    // The price is what the card's cost says, not the first number on the card (its level).
    EXPECT_EQ(shop.Button("Buy")->price, 40);
    EXPECT_FALSE(shop.Button("Buy")->advert);
    // A card with the advertisement's face shows no price: its hidden cost is not read.
    EXPECT_EQ(shop.Button("Armour")->price, std::nullopt);
    EXPECT_TRUE(shop.Button("Armour")->advert);

    // The hand points down at the card below it, though the close button is nearer to it.
    EXPECT_TRUE(shop.Button("Buy")->hand);
    EXPECT_FALSE(shop.Button("Close")->hand);
    EXPECT_FALSE(shop.Button("Armour")->hand);
}

TEST_F(ScreenReaderTest, AButtonsCentreIsWhereAFingerPressesIt) {
    const auto windows = ScreenReader(scene()).Windows();
    ASSERT_EQ(windows.size(), 1u);
    const Vec2 at = windows[0].Button("Buy")->centre;
    // A quarter across and a quarter up the reference screen (y down).
    EXPECT_NEAR(at.x, 1080 * 0.25f, 1.0f);
    EXPECT_NEAR(at.y, 1920 * 0.75f, 1.0f);
    scene().input.pointerEvents.push_back({PointerEvent::Kind::Down, at});
    scene().input.pointerEvents.push_back({PointerEvent::Kind::Up, at});
    Step(scene(), 1);
    EXPECT_EQ(scene().Find("Target")->GetComponent<Probe>()->calls, 5);
}

// What the last frame drew may be gone since (destroyed at that frame's end, or by a hook
// afterwards): the reader reads the screen as it is now, never what was freed.
TEST_F(ScreenReaderTest, AButtonGoneSinceTheLastFrameIsNotRead) {
    scene().DestroyImmediate(scene().Find("ShopWindow/Panel/Buy"));
    const auto windows = ScreenReader(scene()).Windows();
    ASSERT_EQ(windows.size(), 1u);
    EXPECT_EQ(windows[0].Button("Buy"), nullptr);
    EXPECT_NE(windows[0].Button("Close"), nullptr);
    // The window went with its last answering button.
    scene().DestroyImmediate(scene().Find("ShopWindow/Panel/Close"));
    EXPECT_TRUE(ScreenReader(scene()).Windows().empty());
}

TEST_F(ScreenReaderTest, AMarkerIconWithAnArrowBesideItIsPinnedToTheEdge) {
    Overlay* overlay = Overlay::Of(scene());
    ASSERT_NE(overlay, nullptr);
    overlay->DrawTexture({100, 100, 40, 40}, Sprite{"icon_building"});
    overlay->DrawTexture({400, 500, 40, 40}, Sprite{"icon_resource"});
    overlay->DrawTexture({100, 145, 30, 30}, Sprite{"arrow"});
    overlay->DrawTexture({0, 0, 540, 960}, Sprite{"something_else"});
    const auto markers = ScreenReader(scene()).Markers({"icon_building", "icon_resource"}, "arrow");
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].icon, "icon_building");
    EXPECT_EQ(markers[0].screen, Vec2(120, 120));
    EXPECT_TRUE(markers[0].pinned);
    EXPECT_EQ(markers[0].arrow, Vec2(115, 160)) << "the arrow's centre: the way to the target";
    EXPECT_EQ(markers[1].icon, "icon_resource");
    EXPECT_FALSE(markers[1].pinned);
}

// What a player reads in the world: the health bar over a unit (a slider: its fill picture stays
// whole, its length is the value) and the counters over construction sites, not those of the
// HUD or of a building's store.
const char* kWorld = R"({ "objects": [
  { "name": "Unit", "children": [
    { "name": "Health", "components": [ { "type": "Canvas", "renderMode": "WorldSpace" } ], "children": [
      { "name": "Bar", "components": [ { "type": "RectTransform" }, { "type": "Image" },
          { "type": "Slider", "minValue": 0, "maxValue": 100, "value": 30, "fillRect": { "ref": "Unit/Health/Bar/Fill" } } ],
        "children": [ { "name": "Fill", "components": [ { "type": "RectTransform" }, { "type": "Image" } ] } ] } ] } ] },
  { "name": "Site", "position": [4, 0, 6], "children": [
    { "name": "Counter", "position": [0, 2.6, 0], "components": [ { "type": "Canvas", "renderMode": "WorldSpace" } ], "children": [
      { "name": "Panel", "children": [ { "name": "Text", "components": [ { "type": "Text", "text": "7/20" } ] } ] } ] } ] },
  { "name": "Built", "children": [
    { "name": "Counter", "components": [ { "type": "Canvas", "renderMode": "WorldSpace" } ], "children": [
      { "name": "Panel", "children": [ { "name": "Text", "components": [ { "type": "Text", "text": "4/4" } ] } ] } ] } ] },
  { "name": "Hidden", "active": false, "children": [
    { "name": "Counter", "components": [ { "type": "Canvas", "renderMode": "WorldSpace" } ], "children": [
      { "name": "Panel", "children": [ { "name": "Text", "components": [ { "type": "Text", "text": "0/4" } ] } ] } ] } ] },
  { "name": "Mine", "children": [
    { "name": "Label", "components": [ { "type": "Canvas", "renderMode": "WorldSpace" } ], "children": [
      { "name": "Panel", "children": [ { "name": "Count", "components": [ { "type": "Text", "text": "3/12" } ] } ] } ] } ] },
  { "name": "Hud", "components": [ { "type": "Canvas" } ], "children": [
    { "name": "Counter", "children": [
      { "name": "Panel", "children": [ { "name": "Text", "components": [ { "type": "Text", "text": "3/8" } ] } ] } ] } ] }
] })";

TEST(ScreenReaderWorld, AHealthBarReadsItsLengthAndOnlyUnfinishedSitesCount) {
    auto world = MakeWorld();
    Scene& scene = world->scene();
    scene.LoadFromString(kWorld);
    Step(scene, 1);
    const ScreenReader screen(scene);
    EXPECT_NEAR(screen.FillOf("Unit/Health/Bar").value_or(-1), 0.3f, 1e-4f);
    scene.Find("Unit/Health/Bar")->SetActive(false);
    EXPECT_EQ(screen.FillOf("Unit/Health/Bar"), std::nullopt) << "a hidden bar reads nothing";

    const auto sites = screen.SiteCounters();
    ASSERT_EQ(sites.size(), 1u);
    EXPECT_EQ(sites[0].delivered, 7);
    EXPECT_EQ(sites[0].needed, 20);
    EXPECT_NEAR(sites[0].at.x, 4, 1e-4f);
    EXPECT_NEAR(sites[0].at.z, 6, 1e-4f);
}

}  // namespace
}  // namespace outpost::testing
