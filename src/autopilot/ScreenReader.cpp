#include "autopilot/ScreenReader.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include <glm/glm.hpp>

#include "platform/core/Scene.h"
#include "platform/core/ScreenSurface.h"
#include "platform/render/Camera.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"

namespace outpost::autopilot {

namespace {

// An object without a parent is its own root, so the result is never null and can serve as a map
// key.
const SceneObject* RootOf(const SceneObject& o) {
    const SceneObject* r = &o;
    while (r->Parent()) r = r->Parent();
    return r;
}

// Parents are visited before their children, and a hidden object cuts off its whole branch. The
// callback is taken by reference, so callers must pass a named lambda; it must not change the
// children being walked.
template <typename F>
void Walk(const SceneObject& o, F& f) {
    if (!o.ActiveInHierarchy()) return;
    f(o);
    for (const SceneObject* c : o.Children()) Walk(*c, f);
}

}  // namespace

// With duplicate names the first in layout order wins. The pointer leads into this window's own
// list, so it is good only while the window lives and the list is unchanged.
const ShownButton* ShownWindow::Button(const std::string& buttonName) const {
    for (const ShownButton& b : buttons)
        if (b.name == buttonName) return &b;
    return nullptr;
}

// The match is exact and case-sensitive: "Close" answers, "close" and "CloseButton" do not.
bool IsAnsweringButton(const std::string& name) {
    static constexpr const char* kAnswers[] = {"Close", "Accept", "OK", "Confirm", "Continue", "Cancel",
                                               "Restart", "Revive", "Claim", "No", "Yes", "Skip"};
    return std::any_of(std::begin(kAnswers), std::end(kAnswers), [&](const char* a) { return name == a; });
}

// Only the first run of digits counts, so "7/20" gives 7 and "1,200" gives 1. A minus counts only
// directly before the first digit: "- 5" gives 5.
std::optional<int> FirstNumber(const std::string& text) {
    for (size_t i = 0; i < text.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) continue;
        const bool negative = i > 0 && text[i - 1] == '-';
        long long v = 0;
        for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
            v = v * 10 + (text[i] - '0');
            // Tested after each digit, which keeps the sum far from overflow and the result within
            // an int. A run that is too long ends the search; later numbers are not tried.
            if (v > 1'000'000'000) return std::nullopt;  // no counter of this game is that long
        }
        return static_cast<int>(negative ? -v : v);
    }
    return std::nullopt;
}

std::vector<ShownWindow> ScreenReader::Windows() const {
    UiSystem* ui = UiSystem::Of(scene_);
    if (!ui) return {};
    // The screen as it is now, laid out as the UI lays it out before it routes a touch.
    ui->Layout();
    const float s = ui->ScaleFactor();
    const Vec2 screen = ScreenSizeOf(scene_);
    // Undoes the UI scale and flips y. With a scale of 0.5 on a screen 960 high, the point (270,
    // 240) becomes (540, 1440).
    const auto toReference = [&](Vec2 p) { return Vec2(p.x / s, (screen.y - p.y) / s); };

    // Buttons by their root, in the order the UI laid them out; tutorial hands by root too.
    std::map<const SceneObject*, ShownWindow> byRoot;
    // The map sorts by address, which says nothing about the layout, so this list keeps the order
    // in which roots first showed a button.
    std::vector<const SceneObject*> order;
    std::map<const SceneObject*, std::vector<Vec2>> hands;
    for (const UiSystem::Element& e : ui->Elements()) {
        const SceneObject* o = e.object;
        // World-space elements and those faded to almost nothing are passed over, since a player
        // could not press them as screen buttons.
        if (!o || o->IsDestroyed() || !o->ActiveInHierarchy() || e.worldSpace || e.alpha <= 0.01f) continue;
        const auto rect = ui->ScreenRect(*o);
        if (!rect) continue;
        const SceneObject* root = RootOf(*o);
        // Noted before the button test, because the hand need not be a button itself. It stays in
        // screen pixels until it is matched below.
        if (o->name == "Finger") hands[root].push_back(rect->Center());
        const Button* button = o->GetComponent<Button>();
        if (!button || !button->IsActiveAndEnabled() || !button->interactable || !e.interactable) continue;
        ShownButton b;
        b.name = o->name;
        b.path = o->Path();
        b.centre = toReference(rect->Center());
        std::vector<Text*> texts;
        o->GetComponentsInChildren<Text>(texts);
        for (const Text* t : texts) {
            if (!t->object().ActiveInHierarchy() || t->text.empty()) continue;
            b.texts.push_back(t->text);
            // The first shown "Cost" with a number sets the price. One that reads "MAX" leaves it
            // empty, so a later one may still fill it.
            if (t->object().name == "Cost" && !b.price) b.price = FirstNumber(t->text);
        }
        // Searches the button and everything shown under it. A hidden branch is dropped whole, so
        // a badge inside a hidden group does not count.
        std::vector<const SceneObject*> below{o};
        while (!below.empty()) {
            const SceneObject* c = below.back();
            below.pop_back();
            if (!c->ActiveInHierarchy()) continue;
            if (c->name == "IconAD") b.advert = true;
            below.insert(below.end(), c->Children().begin(), c->Children().end());
        }
        // This test must come before the lookup on the next line, which creates the entry and
        // would make every root look known.
        if (!byRoot.count(root)) order.push_back(root);
        ShownWindow& w = byRoot[root];
        w.name = root->name;
        w.buttons.push_back(std::move(b));
    }
    std::vector<ShownWindow> out;
    for (const SceneObject* root : order) {
        ShownWindow& w = byRoot[root];
        if (std::none_of(w.buttons.begin(), w.buttons.end(),
                         [](const ShownButton& b) { return IsAnsweringButton(b.name); }))
            continue;
        // The hand is an arrow over a button, pointing down at it: the nearest button below it
        // in its column.
        for (const Vec2& h : hands[root]) {
            const Vec2 at = toReference(h);
            // For a hand at (540, 800), buttons at (600, 900) and (560, 1200) both qualify and the
            // first wins; one at (700, 850) is 160 to the side and is ignored.
            ShownButton* below = nullptr;
            for (ShownButton& b : w.buttons)
                if (std::abs(b.centre.x - at.x) < 150 && b.centre.y > at.y && (!below || b.centre.y < below->centre.y))
                    below = &b;
            if (below) below->hand = true;
        }
        // Moved out last, since the pointer used for the hand leads into this window's buttons.
        out.push_back(std::move(w));
    }
    return out;
}

// A shown but empty text gives an empty string, which differs from none.
std::optional<std::string> ScreenReader::TextOf(const std::string& path) const {
    const SceneObject* o = scene_.Find(path);
    if (!o || !o->ActiveInHierarchy()) return std::nullopt;
    const Text* t = o->GetComponent<Text>();
    if (!t) return std::nullopt;
    return t->text;
}

std::optional<int> ScreenReader::NumberOf(const std::string& path) const {
    const auto text = TextOf(path);
    return text ? FirstNumber(*text) : std::nullopt;
}

std::optional<float> ScreenReader::FillOf(const std::string& path) const {
    const SceneObject* o = scene_.Find(path);
    if (!o || !o->ActiveInHierarchy()) return std::nullopt;
    // A bar that is a slider shows its value along its length; its fill picture stays whole.
    if (const Slider* slider = o->GetComponent<Slider>()) return std::clamp(slider->Normalized(), 0.0f, 1.0f);
    const Image* image = o->GetComponent<Image>();
    if (!image) return std::nullopt;
    return image->FillAmount();
}

// Asks only whether the object and its ancestors are active, not whether it is transparent or
// outside the screen.
bool ScreenReader::Shown(const std::string& path) const {
    const SceneObject* o = scene_.Find(path);
    return o && o->ActiveInHierarchy();
}

std::vector<MarkerReading> ScreenReader::Markers(const std::vector<std::string>& icons,
                                                 const std::string& arrow) const {
    const Overlay* overlay = Overlay::Of(scene_);
    if (!overlay) return {};
    std::vector<MarkerReading> found;
    std::vector<Vec2> arrows;
    for (const Overlay::Command& c : overlay->Commands()) {
        const Vec2 centre(c.matrix * Vec4(c.rect.Center(), 0, 1));
        // The arrow is tested first, so it is never reported as an icon even if the caller lists
        // it among them.
        if (c.texture == arrow) arrows.push_back(centre);
        else if (std::find(icons.begin(), icons.end(), c.texture) != icons.end())
            found.push_back(MarkerReading{c.texture, centre, false});
    }
    // An arrow sits beside its icon, about an icon's size away: the nearest one is its own.
    for (MarkerReading& m : found) {
        // The reach starts at 8% of the screen height, 153.6 pixels at 1920, and shrinks to each
        // closer arrow. With none in reach the icon stays unpinned.
        float nearest = 0.08f * ScreenSizeOf(scene_).y;
        for (const Vec2& a : arrows) {
            if (glm::length(a - m.screen) >= nearest) continue;
            nearest = glm::length(a - m.screen);
            m.pinned = true;
            m.arrow = a;
        }
    }
    return found;
}

std::optional<Vec3> ScreenReader::GroundUnder(Vec2 screen) const {
    const Camera* camera = Camera::Main(scene_);
    if (!camera) return std::nullopt;
    const Rect r = camera->PixelRect();
    const float yUp = r.height - screen.y;
    // Two points on the same view ray, at depths 1 and 100, give the line to cut with the ground.
    const Vec3 a = camera->ScreenToWorldPoint(Vec3(screen.x, yUp, 1));
    const Vec3 b = camera->ScreenToWorldPoint(Vec3(screen.x, yUp, 100));
    // A ray almost level with the ground has no usable crossing, and the division below would blow
    // up.
    if (std::abs(b.y - a.y) < 1e-5f) return std::nullopt;
    // Solves for height zero: from 20 down to -60, t is 20 / 80 = 0.25. A t above 1 is fine, the
    // ground just lies beyond the second point.
    const float t = a.y / (a.y - b.y);
    if (t < 0) return std::nullopt;  // the ray climbs away from the ground
    return a + t * (b - a);
}

std::optional<Vec2> ScreenReader::OnScreen(const Vec3& world) const {
    const Camera* camera = Camera::Main(scene_);
    if (!camera) return std::nullopt;
    const Vec3 s = camera->WorldToScreenPoint(world);
    // The z is the depth before the camera. Points outside the screen's edges are still returned,
    // so callers needing a visible point must check the bounds.
    if (s.z <= 0) return std::nullopt;
    return Vec2(s.x, camera->PixelRect().height - s.y);
}

std::optional<Vec2> ScreenReader::ScreenPixels() const {
    const Camera* camera = Camera::Main(scene_);
    if (!camera) return std::nullopt;
    const Rect r = camera->PixelRect();
    return Vec2(r.width, r.height);
}

std::vector<SiteCounter> ScreenReader::SiteCounters() const {
    std::vector<SiteCounter> out;
    // The scene's list of texts on active objects, in the order of a walk of the hierarchy: the
    // same counters in the same order as walking every object, without looking at each.
    for (const Text* t : scene_.FindAll<Text>()) {
        const SceneObject& o = t->object();
        // A site's counter stands over its pad ("Counter"); the mine's store has one of its own.
        if (o.GetComponent<Text>() != t || o.IsDestroyed() || !o.Parent() || !o.Parent()->Parent() ||
            o.Parent()->Parent()->name != "Counter")
            continue;
        const size_t slash = t->text.find('/');
        if (slash == std::string::npos || slash == 0 || slash + 1 == t->text.size()) continue;
        const std::string a = t->text.substr(0, slash), b = t->text.substr(slash + 1);
        const auto digits = [](const std::string& x) {
            return x.size() < 6 && std::all_of(x.begin(), x.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
        };
        if (!digits(a) || !digits(b)) continue;
        const Canvas* canvas = o.GetComponentInParent<Canvas>();
        if (!canvas || canvas->renderMode != CanvasMode::WorldSpace) continue;  // the HUD's counters
        SiteCounter c{o.transform.Position(), std::stoi(a), std::stoi(b)};
        if (c.delivered < c.needed) out.push_back(c);
    }
    return out;
}

// The pointers belong to the scene and are good only while those objects live.
std::vector<const SceneObject*> ScreenReader::ShownNamed(const std::string& name) const {
    std::vector<const SceneObject*> out;
    auto f = [&](const SceneObject& o) {
        if (o.name == name && !o.IsDestroyed()) out.push_back(&o);
    };
    for (const SceneObject* root : scene_.Roots()) Walk(*root, f);
    return out;
}

std::vector<const SceneObject*> ScreenReader::ShownOnLayer(const std::string& layer) const {
    const auto& names = scene_.Layers();
    const auto it = std::find(names.begin(), names.end(), layer);
    std::vector<const SceneObject*> out;
    // An unknown layer name gives an empty list, the same as a layer with nothing shown.
    if (it == names.end()) return out;
    const int index = static_cast<int>(it - names.begin());
    auto f = [&](const SceneObject& o) {
        // A unit is one object on its layer; its parts below it are not more units.
        if (o.layer == index && !o.IsDestroyed() && (!o.Parent() || o.Parent()->layer != index)) out.push_back(&o);
    };
    for (const SceneObject* root : scene_.Roots()) Walk(*root, f);
    return out;
}

}  // namespace outpost::autopilot
