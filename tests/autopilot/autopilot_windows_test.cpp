#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "TestWorld.h"
#include "autopilot/Autopilot.h"
#include "platform/Probe.h"

namespace outpost::testing {
namespace {

// One window on an otherwise empty screen, whose buttons only count their presses: nothing a
// press does closes the window, as when an advertisement does not come. The autopilot must
// answer it the way a player would and never press what leaves the game.
struct WindowCase {
    const char* name;
    std::string root;                  // the window's root object
    std::vector<std::string> buttons;  // laid out in a row, in this order
    std::vector<std::string> pressed;  // pressed at least once
    std::vector<std::string> never;    // never pressed
    std::vector<std::string> atMostOnce;
    bool onePictureThenConfirm = false;  // one of the "Skin<k>" buttons once, before "Confirm"
};

std::string SceneOf(const WindowCase& c) {
    std::string probes, buttons;
    for (size_t i = 0; i < c.buttons.size(); ++i) {
        const std::string& b = c.buttons[i];
        probes += std::string(i ? "," : "") + R"({ "name": ")" + b + R"(", "components": [ { "type": "Probe" } ] })";
        const float x = (i + 0.5f) / static_cast<float>(c.buttons.size());
        buttons += std::string(i ? "," : "") + R"({ "name": ")" + b + R"(", "components": [
            { "type": "RectTransform", "anchorMin": [)" + std::to_string(x) + R"(, 0.5], "anchorMax": [)" +
                   std::to_string(x) + R"(, 0.5], "sizeDelta": [150, 150] },
            { "type": "Image" },
            { "type": "Button", "onClick": [ { "target": "Pressed/)" + b + R"(", "component": "Probe", "method": "Ping" } ] } ] })";
    }
    return R"({ "objects": [ { "name": "Pressed", "children": [ )" + probes + R"( ] },
        { "name": ")" + c.root + R"(", "components": [ { "type": "Canvas" } ], "children": [ )" + buttons + R"( ] } ] })";
}

class AutopilotWindows : public ::testing::TestWithParam<WindowCase> {};

TEST_P(AutopilotWindows, AreAnsweredAsAPlayerWouldAndNeverLeftHanging) {
    const WindowCase& c = GetParam();
    auto world = MakeWorld();
    RegisterProbes(*world);
    Scene& scene = world->scene();
    scene.LoadFromString(SceneOf(c));
    AutopilotOptions options;
    options.seed = 3;
    Autopilot pilot(options);

    std::map<std::string, int> firstPressedAt;  // frame
    double t = 0;
    for (int frame = 0; frame < 8 * 60; ++frame) {
        pilot.BeforeFrame(*world, t);
        scene.Frame(1.0f / 60);
        t += 1.0 / 60;
        for (const std::string& b : c.buttons) {
            if (scene.Find("Pressed/" + b)->GetComponent<Probe>()->calls > 0 && !firstPressedAt.count(b))
                firstPressedAt[b] = frame;
        }
    }
    const auto presses = [&](const std::string& b) { return scene.Find("Pressed/" + b)->GetComponent<Probe>()->calls; };
    for (const std::string& b : c.pressed) EXPECT_GE(presses(b), 1) << b;
    for (const std::string& b : c.never) EXPECT_EQ(presses(b), 0) << b;

    for (const std::string& b : c.atMostOnce) EXPECT_LE(presses(b), 1) << b;
    if (c.onePictureThenConfirm) {
        int picturesPressed = 0;
        for (const std::string& b : c.buttons) {
            if (b.rfind("Skin", 0) != 0 || presses(b) == 0) continue;
            ++picturesPressed;
            EXPECT_EQ(presses(b), 1) << b;
            EXPECT_LT(firstPressedAt[b], firstPressedAt["Confirm"]) << b;
        }
        EXPECT_EQ(picturesPressed, 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, AutopilotWindows,
    ::testing::Values(
        WindowCase{"Privacy", "PrivacyWindow", {"Policy", "Accept"}, {"Accept"}, {"Policy"}},
        WindowCase{"FirstSkinChoice", "SkinsWindow", {"Skin0", "Skin1", "Skin2", "Confirm"}, {"Confirm"}, {}, {}, true},
        WindowCase{"RateUs", "RateUsWindow", {"Rate", "Cancel"}, {"Cancel"}, {"Rate"}},
        WindowCase{"Pause", "PauseWindow", {"Continue", "Quit"}, {"Continue"}, {"Quit"}},
        // A revive whose advertisement never comes: the level is restarted.
        WindowCase{"LoseWithNoRevive", "LoseWindow", {"Revive", "Restart"}, {"Restart"}, {}, {"Revive"}},
        // An offer paid by an advertisement that never comes is closed.
        WindowCase{"ExoskeletonOffer", "ExoskeletonWindow", {"Accept", "Close"}, {"Close"}, {}},
        WindowCase{"BombTutorial", "BombTutorialWindow", {"Close"}, {"Close"}, {}},
        WindowCase{"UnknownWindow", "SomeNewWindow", {"Info", "Close"}, {"Close"}, {"Info"}}),
    [](const ::testing::TestParamInfo<WindowCase>& i) { return std::string(i.param.name); });

// The hero's gun reaches a few metres up: an enemy on the ground 10 m away is walked up to, one
// flying over the same spot is the army's and draws no step.
TEST(AutopilotFights, OnlyWhatTheGunReaches) {
    const struct {
        const char* name;
        float height;
        bool walksUp;
    } cases[] = {{"soldier", 0.2f, true}, {"hummer", 4.7f, true}, {"airplane", 12.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto world = MakeWorld();
        Scene& scene = world->scene();
        scene.LoadFromString(R"({ "layers": ["Default", "Enemy"], "objects": [
            { "name": "Hero" },
            { "name": "Foe", "layer": "Enemy", "position": [0, )" + std::to_string(c.height) + R"(, 10] } ] })");
        Autopilot pilot(AutopilotOptions{});
        int drags = 0;
        double t = 0;
        for (int frame = 0; frame < 60; ++frame) {
            pilot.BeforeFrame(*world, t);
            for (const PointerEvent& e : scene.input.pointerEvents) drags += e.kind == PointerEvent::Kind::Drag;
            scene.Frame(1.0f / 60);
            t += 1.0 / 60;
        }
        EXPECT_EQ(drags > 0, c.walksUp) << drags;
    }
}

}  // namespace
}  // namespace outpost::testing
