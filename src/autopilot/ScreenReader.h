#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/core/MathTypes.h"

namespace outpost {

class Scene;
class SceneObject;

// What the autopilot reads of the screen, as a player reads it: the windows shown and their
// buttons, the texts on them and on the HUD, the guidance marker's icon, the objects in view.
// Nothing here reads a game component or a saved key; only shown objects, their places, the
// UI's texts and pictures, and what the overlay drew last frame.
namespace autopilot {

// A button a player can press: shown, on a screen canvas, interactable.
struct ShownButton {
    std::string name;  // the button object's own name ("Close", "Buy", "Skin0")
    std::string path;
    Vec2 centre;  // reference pixels (1080 x 1920, y down), where a finger presses it
    std::vector<std::string> texts;  // the shown texts on it and under it, in hierarchy order
    std::optional<int> price;  // the coins its shown "Cost" asks
    bool advert = false;       // its face shows the advertisement badge ("IconAD"): it plays an ad
    bool hand = false;         // the tutorial's hand ("Finger") points at it
};

// A window: the shown buttons under one root object, of which one at least answers it
// (a close, accept, OK ... button); the HUD's own buttons make no window.
struct ShownWindow {
    std::string name;  // its root object's name ("BarracksWindow", "LocalAd", "SkinsWindow")
    std::vector<ShownButton> buttons;

    const ShownButton* Button(const std::string& buttonName) const;
};

// The guidance marker as drawn last frame: its icon and where it sits on the screen.
struct MarkerReading {
    std::string icon;   // the sprite drawn: "icon_resource", "icon_building", ...
    Vec2 screen;        // the icon's centre, screen pixels (y down, from the top-left corner)
    bool pinned = false;  // held at the screen's edge with an arrow: the target is off screen
    Vec2 arrow{0, 0};     // the arrow's centre, when pinned: it sits on the way to the target
};

// A counter over a construction site ("7/20": pieces delivered and needed), shown in the world.
struct SiteCounter {
    Vec3 at;  // the counter's place in the world
    int delivered = 0, needed = 0;
};

// The names of the buttons that answer a window (so a group of buttons with one of them is a
// window): close, accept and the like.
bool IsAnsweringButton(const std::string& name);

// The first whole number in a shown text ("Total Number: 3" → 3, "x7" → 7, "-12" → -12);
// none when it has no digit ("MAX").
std::optional<int> FirstNumber(const std::string& text);

class ScreenReader {
public:
    explicit ScreenReader(const Scene& scene) : scene_(scene) {}

    std::vector<ShownWindow> Windows() const;
    // The text of a shown object; none when it is hidden or has no text.
    std::optional<std::string> TextOf(const std::string& path) const;
    std::optional<int> NumberOf(const std::string& path) const;
    // The fill of a shown picture or slider (a health bar), 0 to 1.
    std::optional<float> FillOf(const std::string& path) const;
    bool Shown(const std::string& path) const;

    // The marker's icons drawn last frame among `icons` (the arrow is not one), in the order
    // drawn. An icon with an arrow next to it is pinned to the screen's edge.
    std::vector<MarkerReading> Markers(const std::vector<std::string>& icons, const std::string& arrow) const;
    // The ground point (y = 0) under a screen point (y down), through the main camera.
    std::optional<Vec3> GroundUnder(Vec2 screen) const;
    // A world point on the screen (pixels, y down); none behind the camera.
    std::optional<Vec2> OnScreen(const Vec3& world) const;
    // The main camera's screen in pixels; none without a camera.
    std::optional<Vec2> ScreenPixels() const;

    // The counters of unfinished sites shown in the world (a finished site hides its counter).
    std::vector<SiteCounter> SiteCounters() const;

    // Shown objects with this name, anywhere (trees' trunks, buildings' zones).
    std::vector<const SceneObject*> ShownNamed(const std::string& name) const;
    // Shown objects on a layer (the enemy's units, deposits), each at the top of its parts.
    std::vector<const SceneObject*> ShownOnLayer(const std::string& layer) const;

private:
    const Scene& scene_;
};

}  // namespace autopilot
}  // namespace outpost
