/*
 * Builds the screens of the local ad network out of ordinary UI objects: a full-screen
 * advertisement, banner strips kept by unit, and a debugging screen. The network calls UiScreens
 * to show, update and hide them, and the buttons call back through the functions it passed in.
 * Objects are held by Ref and looked up at each use, so an update that finds its object gone does
 * nothing. Advertisement and debugger are destroyed when hidden, whereas a hidden banner is only
 * switched off.
 */
#include "platform/app/LocalAdScreens.h"

#include <map>
#include <string>

#include "platform/app/World.h"
#include "platform/core/Ref.h"
#include "platform/core/Scene.h"
#include "platform/core/Signal.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace outpost {

namespace {

// Above everything the game draws: the advertisement, then the debugging screen over it.
constexpr int kBannerOrder = 29000;
constexpr int kAdOrder = 30000;
constexpr int kDebuggerOrder = 31000;

// Where a UI object sits in its parent. The defaults stretch it over the whole parent: the anchors
// span 0 to 1 and the size adds nothing to that.
struct UiRect {
    Vec2 anchorMin{0, 0}, anchorMax{1, 1}, pivot{0.5f, 0.5f}, position{0, 0}, size{0, 0};
};

// Makes an object with its RectTransform in place. A scene that has no layer called "UI" leaves
// the object on the layer it was created with.
SceneObject* MakeUi(Scene& scene, const std::string& name, SceneObject* parent, const UiRect& r) {
    SceneObject* o = scene.CreateObject(name, parent);
    if (const int ui = scene.LayerIndex("UI"); ui >= 0) o->layer = ui;
    auto* rt = static_cast<RectTransform*>(o->AddComponent(MakeComponent<RectTransform>(), "RectTransform"));
    rt->anchorMin = r.anchorMin;
    rt->anchorMax = r.anchorMax;
    rt->pivot = r.pivot;
    rt->anchoredPosition = r.position;
    rt->sizeDelta = r.size;
    return o;
}

// The cast relies on AddComponent handing back the very component it was given, so T and typeName
// must belong together.
template <class T>
T* Add(SceneObject* o, const char* typeName) {
    return static_cast<T*>(o->AddComponent(MakeComponent<T>(), typeName));
}

// Makes the root of one screen. The order decides which screen covers which, and the caller
// activates the root once its children are built.
SceneObject* MakeCanvasRoot(Scene& scene, const std::string& name, int order, const UiRect& r) {
    SceneObject* root = MakeUi(scene, name, nullptr, r);
    Add<Canvas>(root, "Canvas")->sortingOrder = order;
    // The SDK's own screens belong to the app, not to the level: a reload keeps them.
    root->SurviveReloads();
    return root;
}

Text* AddText(SceneObject* o, const std::string& text, float size, TextAlign align = TextAlign::Center) {
    auto* t = Add<Text>(o, "Text");
    t->text = text;
    t->fontSize = size;
    t->alignment = align;
    return t;
}

// Takes the object off the screen and empties the ref. An empty ref, or one whose object has
// already gone, is accepted and just ends up null.
void Remove(Ref<SceneObject>& ref) {
    if (SceneObject* o = ref.Get()) {
        o->SetActive(false);  // gone from the screen and the pointer at once
        o->scene().Destroy(o);
    }
    ref = nullptr;
}

class UiScreens : public LocalAdScreens {
public:
    explicit UiScreens(World& world) : world_(world) {}
    ~UiScreens() override {
        // Without a scene there is no object left to take down, so the refs are simply dropped.
        if (world_.HasScene()) {
            Remove(ad_);
            Remove(debugger_);
            for (auto& [unit, strip] : banners_) Remove(strip);
        }
    }

    void ShowAd(std::function<void()> onClick, std::function<void()> onClose) override {
        Scene* scene = CurrentScene();
        if (!scene) return;
        SceneObject* root = MakeCanvasRoot(*scene, "LocalAd", kAdOrder, {});
        Add<Image>(root, "Image")->color = {0.04f, 0.05f, 0.08f, 1};  // covers and blocks the game

        // The anchors are fractions of the parent: 0.08 to 0.92 across and 0.22 to 0.78 up, which
        // is 84% of the width and 56% of the height.
        SceneObject* creative = MakeUi(*scene, "Creative", root, {{0.08f, 0.22f}, {0.92f, 0.78f}});
        Add<Image>(creative, "Image")->color = {0.16f, 0.36f, 0.62f, 1};
        // The connection is kept as a member, since letting go of a scoped connection would cut
        // the button off from the network.
        adClick_ = Add<Button>(creative, "Button")->onClick.Connect(std::move(onClick));
        SceneObject* title = MakeUi(*scene, "Title", creative, {{0, 0.55f}, {1, 0.9f}});
        AddText(title, "Outpost test advertisement", 64);
        SceneObject* hint = MakeUi(*scene, "Hint", creative, {{0, 0.1f}, {1, 0.45f}});
        AddText(hint, "Tap here to visit the advertiser", 40);

        // Hung from the top left corner, 40 in and 40 down, 120 high. Its width is 70% of the
        // screen, which leaves room for the close button in the opposite corner.
        SceneObject* countdown = MakeUi(*scene, "Countdown", root, {{0, 1}, {0.7f, 1}, {0, 1}, {40, -40}, {0, 120}});
        countdown_ = AddText(countdown, "", 48, TextAlign::Left);

        SceneObject* close = MakeUi(*scene, "Close", root, {{1, 1}, {1, 1}, {1, 1}, {-30, -30}, {140, 140}});
        Add<Image>(close, "Image")->color = {0.2f, 0.2f, 0.22f, 0.9f};
        adClose_ = Add<Button>(close, "Button")->onClick.Connect(std::move(onClose));
        SceneObject* x = MakeUi(*scene, "Label", close, {});
        AddText(x, "X", 72);

        // Activated only now, when the children, texts and button connections are complete.
        scene->Activate(*root);
        ad_ = root;
    }
    void SetAdCountdown(const std::string& text) override {
        if (Text* t = countdown_.Get()) t->text = text;
    }
    void HideAd() override {
        Remove(ad_);
        countdown_ = nullptr;
        adClick_.Disconnect();
        adClose_.Disconnect();
    }

    void ShowBanner(const std::string& unit, BannerPosition position, const Color& background,
                    const std::string& label) override {
        // The first call for a unit makes an empty entry. If there is no scene yet the entry stays
        // empty, and a later call builds the strip.
        Ref<SceneObject>& ref = banners_[unit];
        SceneObject* strip = ref.Get();
        if (!strip) {
            Scene* scene = CurrentScene();
            if (!scene) return;
            // A screen canvas fills the screen; the banner is a strip inside it.
            const bool top = position == BannerPosition::TopCenter;
            // Both vertical anchors and the pivot share one edge, so the strip is as wide as the
            // screen and 150 high, growing inwards. For the top they are all 1 and it hangs down;
            // a position other than TopCenter makes them 0 and it stands on the bottom edge.
            UiRect r{{0, top ? 1.0f : 0.0f}, {1, top ? 1.0f : 0.0f}, {0.5f, top ? 1.0f : 0.0f}, {0, 0}, {0, 150}};
            SceneObject* root = MakeCanvasRoot(*scene, "LocalAdBanner", kBannerOrder, {});
            strip = MakeUi(*scene, "Strip", root, r);
            Add<Image>(strip, "Image")->color = background;
            SceneObject* labelObject = MakeUi(*scene, "Label", strip, {});
            AddText(labelObject, "", 40);
            scene->Activate(*root);
            // The ref names the strip, not its canvas: the strip carries the Image that
            // SetBannerBackground recolours and is the object that hiding switches off.
            ref = strip;
        }
        // A strip that already exists is reused. Position and background count only when it is
        // built; a repeated call shows it again and changes its label.
        if (!strip->ActiveSelf()) strip->SetActive(true);
        if (SceneObject* labelObject = strip->Find("Label"))
            if (auto* t = labelObject->GetComponent<Text>()) t->text = label;
    }
    void HideBanner(const std::string& unit) override {
        auto it = banners_.find(unit);
        if (it == banners_.end()) return;
        // The strip stays in the map, so the next ShowBanner for this unit finds it with its
        // colour.
        if (SceneObject* strip = it->second.Get(); strip && strip->ActiveSelf()) strip->SetActive(false);
    }
    void SetBannerBackground(const std::string& unit, const Color& color) override {
        if (SceneObject* strip = BannerObject(unit))
            if (auto* img = strip->GetComponent<Image>()) img->color = color;
    }

    bool ShowDebugger(std::function<void()> onClose) override {
        Scene* scene = CurrentScene();
        // One debugging screen at a time. On false nothing was built and onClose was not
        // connected, so the caller must not wait for it.
        if (!scene || debugger_) return false;
        SceneObject* root = MakeCanvasRoot(*scene, "LocalAdDebugger", kDebuggerOrder, {});
        Add<Image>(root, "Image")->color = {0.02f, 0.02f, 0.03f, 0.96f};
        // The negative size shrinks the stretched text by 40 at each side and 120 at top and
        // bottom; moving it down 60 makes that 180 at the top and 60 at the bottom. The close
        // button ends 30 + 140 = 170 below the top edge, so the text starts clear of it.
        SceneObject* info = MakeUi(*scene, "Info", root, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, -60}, {-80, -240}});
        debuggerText_ = AddText(info, "", 30, TextAlign::Left);
        SceneObject* close = MakeUi(*scene, "Close", root, {{1, 1}, {1, 1}, {1, 1}, {-30, -30}, {140, 140}});
        Add<Image>(close, "Image")->color = {0.2f, 0.2f, 0.22f, 1};
        debuggerClose_ = Add<Button>(close, "Button")->onClick.Connect(std::move(onClose));
        AddText(MakeUi(*scene, "Label", close, {}), "X", 72);
        scene->Activate(*root);
        debugger_ = root;
        return true;
    }
    // Goes by the text and not the root, so it is true just while SetDebuggerText has something to
    // write to.
    bool DebuggerShown() const override { return debuggerText_.Get() != nullptr; }
    void SetDebuggerText(const std::string& text) override {
        if (Text* t = debuggerText_.Get()) t->text = text;
    }
    void HideDebugger() override {
        Remove(debugger_);
        debuggerText_ = nullptr;
        debuggerClose_.Disconnect();
    }

    SceneObject* AdObject() const override { return ad_.Get(); }
    SceneObject* BannerObject(const std::string& unit) const override {
        auto it = banners_.find(unit);
        return it == banners_.end() ? nullptr : it->second.Get();
    }
    SceneObject* DebuggerObject() const override { return debugger_.Get(); }

private:
    Scene* CurrentScene() const { return world_.HasScene() ? &world_.scene() : nullptr; }

    // Held by reference, and used by the destructor too, so the world must outlive the network
    // that owns these screens.
    World& world_;
    Ref<SceneObject> ad_;
    Ref<Text> countdown_;
    std::map<std::string, Ref<SceneObject>> banners_;
    Ref<SceneObject> debugger_;
    Ref<Text> debuggerText_;
    // The buttons call the network, which owns these screens: the calls end with them, even
    // while the buttons wait for the end of the frame to go.
    ScopedConnection adClick_, adClose_, debuggerClose_;
};

}  // namespace

// Seed and headless mode come from the world's own options, so they match the rest of the run.
std::unique_ptr<LocalAdNetwork> MakeLocalAdNetwork(World& world, LocalAdNetwork::Settings settings) {
    auto network = std::make_unique<LocalAdNetwork>(world.options().seed, world.options().headless, settings);
    network->SetScreens(std::make_unique<UiScreens>(world));
    return network;
}

}  // namespace outpost
