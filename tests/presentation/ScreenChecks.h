#pragma once

// What a player at arm's length must be able to trust on every frame, measured on what the
// frame drew: world labels kept off the HUD, one modal window at a time, the guidance marker
// never over a window, and no text too small to read.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/core/Scene.h"
#include "platform/core/ScreenSurface.h"
#include "platform/render/Camera.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"

namespace outpost::testing {

// The windows of the game that ask the player something, by the names of their roots.
inline bool IsModalWindowName(const std::string& name) {
    static const std::set<std::string> kOthers = {"SkinsShop", "LocalAd"};
    const std::string tail = "Window";
    return kOthers.count(name) ||
           (name.size() > tail.size() && name.compare(name.size() - tail.size(), tail.size(), tail) == 0) ||
           name.find("Tutorial") != std::string::npos || name == "WinNotification";
}

struct ScreenChecks {
    const Scene& scene;
    float minTextPixels = 12;

    const UiSystem& ui() const { return *UiSystem::Of(scene); }
    static bool Meet(const Rect& a, const Rect& b) {
        return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
    }
    static const SceneObject* RootOf(const SceneObject& o) {
        const SceneObject* r = &o;
        while (r->Parent()) r = r->Parent();
        return r;
    }
    bool Drawn(const UiSystem::Element& e) const {
        if (e.alpha <= 0.01f) return false;
        if (const Image* img = e.object->GetComponent<Image>(); img && img->Enabled() && img->color.a > 0.01f) return true;
        const Text* t = e.object->GetComponent<Text>();
        return t && t->Enabled() && !t->text.empty() && t->color.a > 0.01f;
    }

    // Screen rectangles (pixels, y up) of the drawn parts of the HUD: every drawn screen
    // element outside the modal windows and smaller than half the screen.
    std::vector<Rect> HudRects() const {
        std::vector<Rect> out;
        const Vec2 screen = ScreenSizeOf(scene);
        for (const UiSystem::Element& e : ui().Elements()) {
            if (e.worldSpace || !Drawn(e) || IsModalWindowName(RootOf(*e.object)->name)) continue;
            const auto r = ui().ScreenRect(*e.object);
            if (r && r->width * r->height < 0.5f * screen.x * screen.y) out.push_back(*r);
        }
        return out;
    }

    // Every triangle the world-space UI drew, placed on the screen by the main camera.
    ::testing::AssertionResult WorldLabelsClearOfHud() const {
        const Camera* cam = Camera::Main(scene);
        if (!cam) return ::testing::AssertionSuccess();
        const std::vector<Rect> hud = HudRects();
        const DrawList& world = ui().WorldDraw();
        for (size_t i = 0; i + 2 < world.vertices.size(); i += 3) {
            Vec2 lo(1e9f), hi(-1e9f);
            bool inFront = true;
            for (size_t k = 0; k < 3; ++k) {
                const Vec3 s = cam->WorldToScreenPoint(world.vertices[i + k].position);
                inFront = inFront && s.z > 0;
                lo = glm::min(lo, Vec2(s));
                hi = glm::max(hi, Vec2(s));
            }
            if (!inFront) continue;
            const Rect tri{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y};
            for (const Rect& h : hud)
                if (Meet(tri, h))
                    return ::testing::AssertionFailure()
                           << "a world label drawn at (" << tri.x << ", " << tri.y << ") meets the HUD element at ("
                           << h.x << ", " << h.y << " " << h.width << " x " << h.height << ")";
        }
        return ::testing::AssertionSuccess();
    }

    // The roots of the modal windows that drew something this frame.
    std::vector<std::string> WindowsOnScreen() const {
        std::vector<std::string> out;
        for (const UiSystem::Element& e : ui().Elements()) {
            if (e.worldSpace || !Drawn(e)) continue;
            const std::string name = RootOf(*e.object)->name;
            if (IsModalWindowName(name) && std::find(out.begin(), out.end(), name) == out.end()) out.push_back(name);
        }
        return out;
    }

    ::testing::AssertionResult AtMostOneWindow() const {
        const auto shown = WindowsOnScreen();
        if (shown.size() <= 1) return ::testing::AssertionSuccess();
        auto f = ::testing::AssertionFailure() << shown.size() << " windows on screen at once:";
        for (const std::string& n : shown) f << " " << n;
        return f;
    }

    // The marker draws on the overlay, over all the UI: while a window is up it draws nothing.
    ::testing::AssertionResult MarkerClearOfWindows() const {
        const auto shown = WindowsOnScreen();
        const Overlay* overlay = Overlay::Of(scene);
        if (shown.empty() || !overlay) return ::testing::AssertionSuccess();
        for (const DrawBatch& b : overlay->Draw().batches)
            if (b.count > 0 && (b.texture == "arrow" || b.texture.rfind("icon_", 0) == 0))
                return ::testing::AssertionFailure() << "the marker (" << b.texture << ") is drawn over " << shown.front();
        return ::testing::AssertionSuccess();
    }

    // The height of a text's letters in pixels: its font size through the canvas's scale, or
    // for a label in the world, through the camera at the label's distance.
    float TextPixels(const UiSystem::Element& e, const Text& t) const {
                if (!e.worldSpace) return t.fontSize * ui().TextScale() * ui().ScaleFactor();
        const Camera* cam = Camera::Main(scene);
        if (!cam) return 1e9f;
        const Transform& ct = e.canvas->transform();
                const float metres = t.fontSize * ui().TextScale() * e.canvas->worldScale * ct.LossyScale().y;
        const Vec3 at = ct.Position();
        const Vec3 a = cam->WorldToScreenPoint(at), b = cam->WorldToScreenPoint(at + cam->transform().Up() * metres);
        return glm::length(Vec2(b) - Vec2(a));
    }

    ::testing::AssertionResult TextsReadable() const {
        for (const UiSystem::Element& e : ui().Elements()) {
            const Text* t = e.object->GetComponent<Text>();
            if (!t || !Drawn(e)) continue;
            if (e.worldSpace && !ui().WorldCanvasScreenRect(*e.canvas)) continue;  // not drawn this frame
            const float px = TextPixels(e, *t);
            if (px + 0.01f < minTextPixels)
                return ::testing::AssertionFailure() << e.object->Path() << " (\"" << t->text << "\") is " << px
                                                     << " px high, under " << minTextPixels;
        }
        return ::testing::AssertionSuccess();
    }

        // The labels of buildings and sites (health bars, counters) are never drawn over the hero:
    // the hero's body, 1 m wide and 2.2 m high, as the camera shows it.
    ::testing::AssertionResult BuildingLabelsOffTheHero() const {
        const Camera* cam = Camera::Main(scene);
        const SceneObject* hero = scene.Find("Hero");
        if (!cam || !hero || !hero->ActiveInHierarchy()) return ::testing::AssertionSuccess();
        const Vec3 feet = hero->transform.Position();
        const Vec3 a = cam->WorldToScreenPoint(feet - cam->transform().Right() * 0.5f);
        const Vec3 b = cam->WorldToScreenPoint(feet + cam->transform().Right() * 0.5f + Vec3(0, 2.2f, 0));
        const Rect body{std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
        for (const UiSystem::Element& e : ui().Elements()) {
            if (!e.worldSpace || !e.canvas->givesWay || !Drawn(e)) continue;
            const auto r = ui().WorldCanvasScreenRect(*e.canvas);
            if (r && Meet(*r, body))
                return ::testing::AssertionFailure() << e.canvas->object().Path() << " is drawn over the hero";
        }
        return ::testing::AssertionSuccess();
    }

    ::testing::AssertionResult All() const {
        for (auto check : {&ScreenChecks::WorldLabelsClearOfHud, &ScreenChecks::AtMostOneWindow,
                           &ScreenChecks::MarkerClearOfWindows, &ScreenChecks::TextsReadable,
                           &ScreenChecks::BuildingLabelsOffTheHero})
            if (auto r = (this->*check)(); !r) return r;
        return ::testing::AssertionSuccess();
    }
};

}  // namespace outpost::testing
