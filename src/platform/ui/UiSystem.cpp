/*
 * Turns the scene's canvases into a flat list of elements, then uses that list to hit-test the
 * pointer, answer rectangle queries and fill the two draw lists. Layout writes parents before
 * children and one canvas after another, so later elements lie on top: hit tests read the list
 * backwards, drawing reads it forwards. The flags layoutStale_ and drawStale_ defer the work;
 * OnRender sets both, and Laid and Drawn rebuild when something asks. A press is carried from
 * PointerDown through PointerDrag to PointerUp in press_ and three Refs, so those calls must come
 * in that order.
 */
#include "platform/ui/UiSystem.h"

#include <algorithm>
#include <cmath>
#include <iostream>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/AppContext.h"
#include "platform/core/Excerpt.h"
#include "platform/core/Scene.h"
#include "platform/core/ScreenSurface.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/Font.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"

namespace outpost {

namespace {

// The font is read once per world, on the first text laid out.
struct UiFontHolder {
    // Empty until LoadUiFont fills it. A font that failed to load is kept here too, so the pointer
    // alone does not tell whether text can be drawn.
    std::unique_ptr<Font> font;
};

// With both anchors at 0.5 the parent's size adds nothing: in a 1080 x 1920 parent at the origin,
// a default element (pivot 0.5, sizeDelta 100 x 100) has its pivot at (540, 960) and its
// lower-left corner at (490, 910).
Rect ChildRect(const RectTransform& rt, const Rect& parent) {
    const Vec2 pmin = parent.Min(), psize = parent.Size();
    const Vec2 amin = pmin + rt.anchorMin * psize;
    const Vec2 amax = pmin + rt.anchorMax * psize;
    // When the anchors are apart, sizeDelta is a difference from the anchored span, not a size:
    // anchors 0 to 1 across a 1080 wide parent with sizeDelta.x = -40 give a width of 1040.
    const Vec2 size = (amax - amin) + rt.sizeDelta;
    // The pivot sits at the anchors' reference point (their pivot-weighted mix) plus the
    // anchored position.
    const Vec2 ref = amin + (amax - amin) * rt.pivot;
    const Vec2 pivotPos = ref + rt.anchoredPosition;
    const Vec2 min = pivotPos - rt.pivot * size;
    return {min.x, min.y, size.x, size.y};
}

// The group alpha scales the colour's own alpha and leaves red, green and blue alone, so the
// colour is not premultiplied.
Vec4 Tint(const Color& c, float alpha) { return {c.r, c.g, c.b, c.a * alpha}; }

}  // namespace

UiSystem::UiSystem(Scene& scene, MainView mainView, MainProjection mainProjection)
    : scene_(scene), mainView_(std::move(mainView)), mainProjection_(std::move(mainProjection)) {}
UiSystem::~UiSystem() = default;

UiSystem* UiSystem::Of(const Scene& scene) { return scene.System<UiSystem>(); }

const Font& UiSystem::UiFont() { return LoadUiFont(scene_.app()); }

// The null test makes both the read and the warning happen once: after a failed load the holder is
// no longer null, and later calls return the unloaded font without trying again. Callers check
// Loaded() where they need glyphs.
const Font& UiSystem::LoadUiFont(AppContext& app) {
    auto& holder = app.AppState<UiFontHolder>();
    if (!holder.font) {
        holder.font = std::make_unique<Font>(app.AssetsDir());
        if (!holder.font->Loaded())
            std::cerr << "outpost: no UI font found (fonts-dejavu-core or assets/fonts/ui.ttf); texts are not drawn\n";
    }
    return *holder.font;
}

// Without a loaded font the result is a default GlyphAtlas, so no pointer into an unloaded font's
// atlas is handed out.
GlyphAtlas UiSystem::Glyphs() {
    const Font& font = UiFont();
    if (!font.Loaded()) return {};
    return {Font::kAtlasSize, &font.Atlas()};
}

// std::clamp would let a NaN through, so a non-finite scale falls back to 1 first. Only the
// drawing is marked stale, because the scale is applied when text is drawn and does not change any
// element's rectangle.
void UiSystem::SetTextScale(float scale) {
    textScale_ = std::isfinite(scale) ? std::clamp(scale, 0.5f, 3.0f) : 1.0f;
    drawStale_ = true;
}

// A screen 2400 pixels high gives 1.25. The fallback of 1 for a zero height matters because Layout
// and HitTest divide by this value.
float UiSystem::ScaleFactor() const {
    const Vec2 screen = ScreenSizeOf(scene_);
    return screen.y > 0 ? screen.y / 1920.0f : 1.0f;
}

// The scale is applied before the flip, since the height is in real pixels: on a screen 960 high
// the scale is 0.5, and reference point (100, 200) becomes (50, 960 - 100) = (50, 860).
Vec2 UiSystem::FromReference(Vec2 p) const {
    const float s = ScaleFactor();
    const Vec2 screen = ScreenSizeOf(scene_);
    return {p.x * s, screen.y - p.y * s};
}

// --- layout -----------------------------------------------------------------------------

std::vector<Canvas*> UiSystem::RootCanvases() const {
    std::vector<Canvas*> canvases;
    for (Canvas* c : scene_.FindAll<Canvas>()) {
        // A canvas inside another is laid out as part of the outer one.
        SceneObject* p = c->object().Parent();
        bool nested = false;
        // The walk stops at the first ancestor holding a canvas. Whether that outer canvas is
        // enabled is not asked, so an inner canvas does not become a root when the outer one is
        // switched off.
        for (; p && !nested; p = p->Parent()) nested = p->GetComponent<Canvas>() != nullptr;
        if (!nested && c->IsActiveAndEnabled()) canvases.push_back(c);
    }
    return canvases;
}

// Rebuilds everything from scratch, which invalidates every Element pointer handed out before.
// Each root canvas is followed directly by its whole subtree, and BuildDraw relies on that
// grouping.
void UiSystem::Layout() {
    elements_.clear();
    index_.clear();
    const float s = ScaleFactor();
    const Vec2 screen = ScreenSizeOf(scene_);
    std::vector<Canvas*> canvases = RootCanvases();
    // World-space canvases first (drawn under the screen UI), then by sorting order.
    std::stable_sort(canvases.begin(), canvases.end(), [](Canvas* a, Canvas* b) {
        const bool wa = a->renderMode == CanvasMode::WorldSpace, wb = b->renderMode == CanvasMode::WorldSpace;
        if (wa != wb) return wa;
        // Canvases with equal sorting order keep the order FindAll gave them, because the sort is
        // stable.
        return a->sortingOrder < b->sortingOrder;
    });
    for (Canvas* c : canvases) {
        Element root;
        root.object = &c->object();
        root.canvas = c;
        if (c->renderMode == CanvasMode::ScreenSpace) {
            c->scaleFactor = s;
            // Dividing by the scale makes the root 1920 units high on a screen of any height above
            // zero, while the width varies: 1080 x 2400 pixels at scale 1.25 gives 864 x 1920
            // units.
            root.rect = {0, 0, screen.x / s, screen.y / s};
        } else {
            c->scaleFactor = 1;
            const RectTransform* rt = root.object->GetComponent<RectTransform>();
            const Vec2 size = rt ? rt->sizeDelta : Vec2(100, 100);
            const Vec2 pivot = rt ? rt->pivot : Vec2(0.5f, 0.5f);
            // Puts the canvas's pivot at the local origin, which is the point canvasToWorld moves
            // to the object's position. A 100 x 100 canvas with pivot 0.5 runs from -50 to 50 on
            // both axes.
            root.rect = {-pivot.x * size.x, -pivot.y * size.y, size.x, size.y};
            root.worldSpace = true;
        }
        if (const CanvasGroup* g = root.object->GetComponent<CanvasGroup>(); g && g->Enabled()) {
            root.alpha = g->alpha;
            root.interactable = g->interactable;
            root.blocksRaycasts = g->blocksRaycasts;
        }
        elements_.push_back(root);
        // Takes the local root, not a reference into elements_: the recursion appends to that
        // vector, and a reallocation would leave such a reference dangling.
        LayoutChildren(*root.object, root);
    }
    // Stores positions instead of pointers, and is built after the list is complete. Sorting by
    // object address is what lets Find use a binary search.
    for (size_t i = 0; i < elements_.size(); ++i) index_.push_back({elements_[i].object, i});
    std::sort(index_.begin(), index_.end());
    layoutStale_ = false;
}

const UiSystem& UiSystem::Laid() const {
    // The elements are a cache of the scene's state, taken again when it may have moved on.
    if (layoutStale_) const_cast<UiSystem&>(*this).Layout();
    return *this;
}

void UiSystem::LayoutChildren(SceneObject& parent, const Element& parentElement) {
    // The anchors are written before the children are visited, so a fill below this slider is laid
    // out with the current value in the same pass. A value of 30 between 0 and 120 sets
    // anchorMax.x to 0.25.
    if (const Slider* slider = parent.GetComponent<Slider>(); slider && slider->fillRect) {
        // The fill grows from the left with the value.
        if (RectTransform* fill = slider->fillRect->GetComponent<RectTransform>()) {
            fill->anchorMin.x = 0;
            fill->anchorMax.x = std::clamp(slider->Normalized(), 0.0f, 1.0f);
        }
    }
    for (SceneObject* child : parent.Children()) {
        // Skipping an inactive child skips its whole subtree, so Find returns null for everything
        // below it.
        if (!child->ActiveInHierarchy()) continue;
        // Starting from a copy hands down the canvas, the world-space flag, the alpha and the two
        // input flags, and also the rectangle for a child without a RectTransform.
        Element e = parentElement;
        e.object = child;
        if (const RectTransform* rt = child->GetComponent<RectTransform>()) e.rect = ChildRect(*rt, parentElement.rect);
        if (const CanvasGroup* g = child->GetComponent<CanvasGroup>(); g && g->Enabled()) {
            // Alphas multiply down the tree, so 0.5 inside 0.5 shows at 0.25. The two flags
            // combine with "and": a group can switch input off for its subtree but cannot switch
            // it back on under a parent that has it off.
            e.alpha *= g->alpha;
            e.interactable = e.interactable && g->interactable;
            e.blocksRaycasts = e.blocksRaycasts && g->blocksRaycasts;
        }
        elements_.push_back(e);
        LayoutChildren(*child, e);
    }
}

const UiSystem::Element* UiSystem::Find(const SceneObject& object) const {
    Laid();
    // Index 0 is the smallest possible second value, so the lower bound lands on the object's
    // entry if there is one. If not, it lands on another object or the end, which the next line
    // rules out.
    const auto it = std::lower_bound(index_.begin(), index_.end(), std::pair<const SceneObject*, size_t>(&object, 0));
    return it == index_.end() || it->first != &object ? nullptr : &elements_[it->second];
}

std::optional<Rect> UiSystem::ScreenRect(const SceneObject& object) const {
    const Element* e = Find(object);
    // World-space rectangles are in the canvas's own units around its pivot, so scaling them to
    // pixels would mean nothing. WorldCanvasScreenRect answers for those canvases.
    if (!e || e->worldSpace) return std::nullopt;
    const float s = ScaleFactor();
    return Rect{e->rect.x * s, e->rect.y * s, e->rect.width * s, e->rect.height * s};
}

// --- pointer ----------------------------------------------------------------------------

PointerHandler* UiSystem::HandlerOf(SceneObject* from) const {
    // The nearest enabled handler wins, starting with the hit object itself. The canvas object's
    // own components are looked at before the walk stops there, so a handler on the canvas catches
    // what its children leave.
    for (SceneObject* o = from; o; o = o->Parent()) {
        for (auto& c : o->Components())
            if (auto* h = dynamic_cast<PointerHandler*>(c.get()); h && c->IsActiveAndEnabled()) return h;
        if (o->GetComponent<Canvas>()) break;
    }
    return nullptr;
}

// Same upward walk as HandlerOf. A disabled button does not end the search, so a press on it can
// reach an enabled button further up.
Component* UiSystem::ButtonOf(SceneObject* from) const {
    for (SceneObject* o = from; o; o = o->Parent()) {
        if (Button* b = o->GetComponent<Button>(); b && b->IsActiveAndEnabled()) return b;
        if (o->GetComponent<Canvas>()) break;
    }
    return nullptr;
}

SceneObject* UiSystem::HitTest(Vec2 screen) const {
    Laid();
    const float s = ScaleFactor();
    const Vec2 p = screen / s;
    // Later elements are drawn on top, so the search runs from the end.
    for (size_t i = elements_.size(); i-- > 0;) {
        const Element& e = elements_[i];
        // The interactable flag is deliberately absent from this test: a non-interactable element
        // still takes the hit and shields what lies beneath it, and PointerDown then drops the
        // press.
        if (e.worldSpace || !e.blocksRaycasts || !e.rect.Contains(p)) continue;
        bool target = false;
        for (auto& c : e.object->Components()) {
            if (!c->Enabled()) continue;
            if (auto* img = dynamic_cast<Image*>(c.get())) target = target || img->raycastTarget;
            if (dynamic_cast<Button*>(c.get()) || dynamic_cast<PointerHandler*>(c.get())) target = true;
        }
        // Returns the element that was hit, for example an icon image, and not the object carrying
        // the handler or button. HandlerOf and ButtonOf climb from here to find those.
        if (target) return e.object;
    }
    return nullptr;
}

// Handlers may open and close windows, destroy what they stand on or spawn: every step below
// holds Refs across the calls, and the layout is taken again after each call.

void UiSystem::PointerDown(Vec2 screen) {
    Scene::HookScope hooks(scene_);
    Layout();
    SceneObject* hit = HitTest(screen);
    const Element* e = hit ? Find(*hit) : nullptr;
    // The old press is cleared before the early return below, so a press on empty space leaves no
    // earlier handler to receive the following drags.
    pressed_ = nullptr;
    pressedClick_ = nullptr;
    pressedHit_ = hit;
    press_ = {screen, screen, {0, 0}};
    if (!hit || !e->interactable) return;
    const Ref<SceneObject> target(hit);
    if (PointerHandler* h = HandlerOf(hit)) {
        auto* c = dynamic_cast<Component*>(h);
        pressed_ = c;
        // HandlerOf has already seen the component active, but starting it can run code that
        // changes this, so the state is read again after EnsureStarted.
        if (c && scene_.EnsureStarted(*c) && c->IsActiveAndEnabled()) h->OnPointerDown(press_);
    }
    // The button is looked up after the handler has run, so it reflects what the handler changed,
    // and is skipped if the hit object is gone.
    if (SceneObject* still = target.Get())
        if (Component* b = ButtonOf(still)) pressedClick_ = &b->object();
}

void UiSystem::PointerDrag(Vec2 screen) {
    Scene::HookScope hooks(scene_);
    // The delta must be taken before position is overwritten. A press at x = 100 dragged to 110
    // and then 125 reports deltas of 10 and 15, while pressPosition stays at 100.
    press_.delta = screen - press_.position;
    press_.position = screen;
    if (Component* c = pressed_.Get(); c && scene_.EnsureStarted(*c) && c->IsActiveAndEnabled())
        if (auto* h = dynamic_cast<PointerHandler*>(c)) h->OnDrag(press_);
}

void UiSystem::PointerUp(Vec2 screen) {
    Scene::HookScope hooks(scene_);
    press_.delta = screen - press_.position;
    press_.position = screen;
    // A lambda because it is asked twice: OnPointerUp may destroy or disable the component, so the
    // pointer from the first call cannot be reused for OnPointerClick.
    auto handler = [&]() -> PointerHandler* {
        Component* c = pressed_.Get();
        if (!c || !scene_.EnsureStarted(*c) || !c->IsActiveAndEnabled()) return nullptr;
        return dynamic_cast<PointerHandler*>(c);
    };
    if (PointerHandler* h = handler()) h->OnPointerUp(press_);
    // A click needs the pointer to come up over the element it went down on.
    Layout();
    SceneObject* hit = HitTest(screen);
    if (hit && pressedHit_ && hit == pressedHit_.Get()) {
        // Asked again although the press passed this test, since the group may have become
        // non-interactable between down and up.
        const Element* e = Find(*hit);
        if (e && e->interactable) {
            if (PointerHandler* h = handler()) h->OnPointerClick(press_);
                        if (SceneObject* b = pressedClick_.Get())
                if (Button* button = b->GetComponent<Button>()) {
                    // Click may destroy the button's object. The Ref then yields null and the
                    // signal is not emitted with a dead reference.
                    const Ref<SceneObject> clicked(b);
                    button->Click();
                    if (SceneObject* still = clicked.Get()) onButtonClicked.Emit(*still);
                }
        }
    }
    // Reached whether or not a click happened, so drags that arrive after the release find no
    // handler.
    pressed_ = nullptr;
    pressedClick_ = nullptr;
    pressedHit_ = nullptr;
}

// The click goes through the ordinary hit test, so if another element covers the centre, that one
// takes the press. True therefore means a shown element was found at the path, not that its button
// was clicked.
bool UiSystem::Click(const std::string& path) {
    Scene::HookScope hooks(scene_);
    Layout();
    SceneObject* o = scene_.Find(path);
    std::optional<Rect> r = o && o->ActiveInHierarchy() ? ScreenRect(*o) : std::nullopt;
    if (!r) {
        std::cerr << "outpost: click on '" << Excerpt(path) << "': no shown UI element there\n";
        return false;
    }
    const Vec2 centre = r->Center();
    PointerDown(centre);
    PointerUp(centre);
    return true;
}

void UiSystem::OnInput() {
    Input& in = scene_.input;
    if (in.pointerEvents.empty() && in.clicks.empty()) return;
    Scene::HookScope hooks(scene_);
    const std::vector<PointerEvent> events = in.pointerEvents;  // a handler may queue more
    const std::vector<std::string> clicks = in.clicks;
    for (const PointerEvent& ev : events) {
        // Events arrive in reference pixels and need converting here. Scripted clicks do not,
        // because Click takes its point from ScreenRect, already in screen pixels with y up.
        const Vec2 p = FromReference(ev.position);
        switch (ev.kind) {
            case PointerEvent::Kind::Down: PointerDown(p); break;
            case PointerEvent::Kind::Drag: PointerDrag(p); break;
            case PointerEvent::Kind::Up: PointerUp(p); break;
        }
    }
    // Scripted clicks run after all pointer events of the frame, and each one lays the UI out
    // afresh, so a click can hit a window that an earlier one opened.
    for (const std::string& path : clicks) Click(path);
}

// --- drawing ----------------------------------------------------------------------------

void UiSystem::OnRender() {
    // The layout waits until something asks for it (the pointer, the drawing, a query); the
    // canvases' scale factors, which the game reads, are kept current every frame.
    const float s = ScaleFactor();
    auto wanted = [s](const Canvas& c) { return c.renderMode == CanvasMode::ScreenSpace ? s : 1.0f; };
    // Almost every frame every canvas has its scale already: the exact pass (active branches,
    // outermost canvases) runs only when one may not.
    bool behind = false;
    // Exact float comparison is enough: Layout and the pass below assign the very value being
    // compared, so no rounding can come between them.
    for (const Canvas* c : scene_.FindAll<Canvas>(true)) behind = behind || c->scaleFactor != wanted(*c);
    if (behind)
        for (Canvas* c : RootCanvases()) c->scaleFactor = wanted(*c);
    layoutStale_ = true;
    drawStale_ = true;
}

void UiSystem::OnEndOfFrame() {
    // What is destroyed next may be among the elements: whatever asks later is laid out anew.
    layoutStale_ = true;
}

void UiSystem::OnSceneLoaded() { layoutStale_ = true; }

// The flag is cleared after BuildDraw and set again by OnRender or SetTextScale. A layout forced
// by a pointer event does not set it, so a drawing already made stays until then; before the first
// such call the lists are empty.
const UiSystem& UiSystem::Drawn() const {
    if (drawStale_) {
        Laid();
        auto& self = const_cast<UiSystem&>(*this);  // the drawing is a cache of the frame's state
        self.BuildDraw();
        self.drawStale_ = false;
    }
    return *this;
}

// True only if an enabled image or non-empty text has some alpha left. Bare containers and
// invisible touch areas therefore do not count as occluders.
bool UiSystem::Draws(const Element& e) const {
    if (e.alpha <= 0) return false;
    for (auto& comp : e.object->Components()) {
        if (!comp->Enabled()) continue;
        if (const Image* img = dynamic_cast<const Image*>(comp.get()); img && img->color.a > 0) return true;
        if (const Text* text = dynamic_cast<const Text*>(comp.get()); text && text->color.a > 0 && !text->text.empty())
            return true;
    }
    return false;
}

std::vector<Rect> UiSystem::ScreenOccluders() const {
    Laid();
    const float s = ScaleFactor();
    const Vec2 screen = ScreenSizeOf(scene_);
    std::vector<Rect> out;
    for (const Element& e : elements_) {
        if (e.worldSpace || !Draws(e)) continue;
        const Rect r{e.rect.x * s, e.rect.y * s, e.rect.width * s, e.rect.height * s};
        // On a 1080 x 1920 screen the limit is 1,036,800 square pixels; a panel of exactly 1080 x
        // 960 reaches it and is left out.
        if (r.width * r.height >= 0.5f * screen.x * screen.y) continue;
        out.push_back(r);
    }
    return out;
}

std::optional<Rect> UiSystem::WorldCanvasScreenRect(const Canvas& canvas) const {
    Drawn();
    for (const auto& [c, r] : worldCanvasRects_)
        if (c == &canvas) return r;
    return std::nullopt;
}

namespace {
// The comparisons are strict, so rectangles that merely share an edge do not meet.
bool Meet(const Rect& a, const Rect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}
}  // namespace

void UiSystem::BuildDraw() {
    screenDraw_.Clear();
    worldDraw_.Clear();
    worldCanvasRects_.clear();
    const Transform* view = mainView_ ? mainView_() : nullptr;
    const float s = ScaleFactor();
    // The flip in the matrix below needs the full pixel height: with scale 0.5 and height 960,
    // canvas point (100, 200) is drawn at (50, 860).
    const float screenH = ScreenSizeOf(scene_).y;
    // Canvas units (y up) to screen pixels (y down) for screen-space canvases.
    const Mat4 toScreen = Mat4(Vec4(s, 0, 0, 0), Vec4(0, -s, 0, 0), Vec4(0, 0, 1, 0), Vec4(0, screenH, 0, 1));
        // Applied to a point from right to left: scale, rotate, then move. A canvas facing the
        // camera copies the camera's rotation, so it lies parallel to the view plane and is not
        // turned towards the camera's position.
        auto canvasToWorld = [&](const Canvas& c) {
        const Transform& t = c.transform();
        const Quat rot = c.faceCamera && view ? view->Rotation() : t.Rotation();
        return glm::translate(Mat4(1), t.Position()) * glm::mat4_cast(rot) *
               glm::scale(Mat4(1), t.LossyScale() * c.worldScale);
    };
    // World labels (counters, health bars, damage numbers) stay under the screen UI: a world
    // canvas whose drawing would meet a HUD element on the screen is left out this frame, so
    // the HUD's counters never read through a label behind them.
    Mat4 viewProj(1);
    // Without a projection the block below is skipped: no canvas is hidden, all are drawn, and
    // worldCanvasRects_ stays empty.
    const bool placed = mainProjection_ && mainProjection_(viewProj);
    const Vec2 screen = ScreenSizeOf(scene_);
        std::vector<std::pair<const Canvas*, bool>> hidden;  // per world canvas, in element order
    if (placed) {
        const std::vector<Rect> occluders = ScreenOccluders();
        struct Placed {
            const Canvas* canvas;
            Rect rect;
            bool drawn, behind;
        };
        std::vector<Placed> placedCanvases;
        const Canvas* at = nullptr;
        Mat4 toWorld(1);
        Vec2 lo(0), hi(0);
        bool any = false, behind = false;
        // Stores the bounding box gathered for the canvas in hand. This works because a canvas's
        // elements are consecutive. When `any` is false the box holds leftovers from an earlier
        // canvas, so `drawn` has to be checked before the rectangle is used.
        auto close = [&]() {
            if (!at) return;
            placedCanvases.push_back({at, Rect{lo.x, lo.y, hi.x - lo.x, hi.y - lo.y}, any, behind});
        };
        for (const Element& e : elements_) {
            if (!e.worldSpace) continue;
            if (e.canvas != at) {
                close();
                at = e.canvas;
                toWorld = canvasToWorld(*e.canvas);
                any = behind = false;
            }
                        // A canvas that keeps clear counts its whole rectangle, drawn or not.
            if (!Draws(e) && !(e.canvas->keepClear && e.object == &e.canvas->object())) continue;
            const Rect& r = e.rect;
            const Vec2 corners[4] = {{r.x, r.y}, {r.x + r.width, r.y}, {r.x, r.y + r.height}, {r.x + r.width, r.y + r.height}};
            for (const Vec2& c : corners) {
                const Vec4 clip = viewProj * toWorld * Vec4(c, 0, 1);
                // A corner level with or behind the camera has no usable screen position, as
                // dividing by a w near zero or below it would blow up or mirror the point. It is
                // left out of the box and the canvas is flagged.
                if (clip.w <= 1e-4f) {
                    behind = true;
                    continue;
                }
                // Maps clip space from -1..1 to pixels with y up, matching the occluders: 0.5 on a
                // 1080 wide screen gives (0.25 + 0.5) * 1080 = 810.
                const Vec2 p((clip.x / clip.w * 0.5f + 0.5f) * screen.x, (clip.y / clip.w * 0.5f + 0.5f) * screen.y);
                // The first usable corner seeds the box; growing it from the initial zeros would
                // stretch it to the screen's corner.
                lo = any ? glm::min(lo, p) : p;
                hi = any ? glm::max(hi, p) : p;
                any = true;
            }
        }
                // The loop closes a canvas when the next one begins, so the last one has to be
                // closed here.
                close();
        for (const Placed& p : placedCanvases) {
            // A canvas with a corner behind the camera has an incomplete box, so it is treated as
            // meeting something and is left out.
            bool meets = p.behind;
            for (const Rect& o : occluders) meets = meets || Meet(p.rect, o);
            // These canvases also yield to others marked keepClear. The canvas itself is excluded,
            // as it would meet its own rectangle.
            if (p.canvas->givesWay)
                for (const Placed& q : placedCanvases)
                    meets = meets || (q.canvas->keepClear && !q.behind && q.canvas != p.canvas && Meet(p.rect, q.rect));
            // A keepClear canvas counts as not drawn here, so it is not hidden and gets no entry
            // in worldCanvasRects_.
            const bool drawn = p.drawn && !p.canvas->keepClear;
            const bool onScreen = drawn && !p.behind && Meet(p.rect, {0, 0, screen.x, screen.y});
            hidden.push_back({p.canvas, drawn && meets});
            if (onScreen && !meets) worldCanvasRects_.push_back({p.canvas, p.rect});
        }
    }
    auto isHidden = [&](const Canvas* c) {
        for (const auto& [h, yes] : hidden)
            if (h == c) return yes;
        return false;
    };
    const Canvas* current = nullptr;
    bool skip = false;
    Mat4 toWorld(1);
    for (const Element& e : elements_) {
        if (e.worldSpace) {
            // The matrix and the hidden flag are worked out once per canvas, on its first element,
            // and kept for the rest of its run.
            if (e.canvas != current) {
                current = e.canvas;
                toWorld = canvasToWorld(*e.canvas);
                skip = isHidden(current);
            }
            if (!skip) DrawElement(e, worldDraw_, &toWorld);
        } else {
            DrawElement(e, screenDraw_, &toScreen);
        }
    }
}

void UiSystem::DrawElement(const Element& e, DrawList& list, const Mat4* m) {
    if (e.alpha <= 0) return;
    // Dropping w is fine because both matrices passed in are affine and leave it at 1; perspective
    // is not applied here.
    auto corner = [&](float x, float y) { return Vec3(*m * Vec4(x, y, 0, 1)); };
    auto quad = [&](const std::string& tex, const Rect& r, Vec2 uv0, Vec2 uv1, const Vec4& color) {
        const Vec3 c[4] = {corner(r.x, r.y), corner(r.x + r.width, r.y), corner(r.x + r.width, r.y + r.height),
                           corner(r.x, r.y + r.height)};
        list.AddQuad(tex, c, uv0, uv1, color);
    };
    const Rect& r = e.rect;
    for (auto& comp : e.object->Components()) {
        if (!comp->Enabled()) continue;
        if (const Image* img = dynamic_cast<const Image*>(comp.get())) {
            const Vec4 color = Tint(img->color, e.alpha);
            if (color.a <= 0) continue;
            const float fill = img->filled ? std::clamp(img->fillAmount, 0.0f, 1.0f) : 1.0f;
            // An empty fill draws nothing and must stop here, since the radial branch would still
            // produce its minimum of two slices.
            if (fill <= 0) continue;
            if (!img->filled || fill >= 1 || img->fillMethod == FillMethod::Horizontal) {
                // The texture is cut along with the rectangle, so the sprite is revealed and not
                // squeezed: a fill of 0.25 on a 200 wide image draws 50 units with u from 0 to
                // 0.25. v is 1 at the bottom edge.
                quad(img->sprite.name, {r.x, r.y, r.width * fill, r.height}, {0, 1}, {fill, 0}, color);
            } else if (img->fillMethod == FillMethod::Vertical) {
                // Fills from the bottom up: 0.25 draws the lowest quarter with v from 1 to 0.75.
                quad(img->sprite.name, {r.x, r.y, r.width, r.height * fill}, {0, 1}, {1, 1 - fill}, color);
            } else {
                // Radial: clockwise from the top, as a fan of thin slices around the centre.
                const Vec2 c = r.Center();
                // A full turn would be 64 slices, so a quarter fill uses 16. Very small fills
                // still get two.
                const int steps = std::max(2, static_cast<int>(std::ceil(fill * 64)));
                auto at = [&](float a) {
                    // The point of the rectangle's border in the direction of angle a.
                    const Vec2 d(std::sin(a), std::cos(a));
                    // Stretches the direction until its longer component is 0.5, which puts it on
                    // the border of a unit square. Angle 0 gives (0, 0.5), the top middle, and 45
                    // degrees gives the corner (0.5, 0.5). The longer component of a unit vector
                    // is at least about 0.7, so the division holds.
                    const float k = 0.5f / std::max(std::abs(d.x), std::abs(d.y));
                    return Vec2(c.x + d.x * k * r.width, c.y + d.y * k * r.height);
                };
                auto vertex = [&](Vec2 p) {
                    const Vec2 uv((p.x - r.x) / r.width, 1 - (p.y - r.y) / r.height);
                    return DrawVertex{corner(p.x, p.y), uv, color};
                };
                for (int i = 0; i < steps; ++i) {
                    // Each slice ends at the angle where the next begins, so the fan has no gaps
                    // or overlaps.
                    const float a0 = fill * 6.2831853f * i / steps, a1 = fill * 6.2831853f * (i + 1) / steps;
                    list.AddTriangle(img->sprite.name, vertex(c), vertex(at(a0)), vertex(at(a1)));
                }
            }
        } else if (const Text* text = dynamic_cast<const Text*>(comp.get())) {
            const Vec4 color = Tint(text->color, e.alpha);
            // A fully transparent text colour also drops the inline sprites, although their own
            // tint ignores that colour.
            if (color.a <= 0 || text->text.empty()) continue;
            const Font& font = UiFont();
                        const TextLayout layout = LayoutText(font, text->text, text->fontSize * textScale_, r, text->alignment);
            for (const TextQuad& q : layout.quads) {
                if (q.sprite >= 0) {
                    // A sprite number beyond the set is skipped quietly; the rest of the text is
                    // still drawn. Sprites are tinted white with the group's alpha, so they keep
                    // their own colours whatever the text colour is.
                    if (q.sprite < static_cast<int>(text->spriteSet.size()))
                        quad(text->spriteSet[q.sprite].name, q.rect, {0, 1}, {1, 0}, {1, 1, 1, e.alpha});
                } else {
                    quad(kFontTexture, q.rect, q.uv0, q.uv1, color);
                }
            }
        }
    }
}

}  // namespace outpost
