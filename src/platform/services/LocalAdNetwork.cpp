#include "platform/services/LocalAdNetwork.h"

#include <algorithm>
#include <fstream>
#include <iostream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/core/Scene.h"
#include "platform/core/World.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace outpost {

namespace {

constexpr size_t kRecentShown = 12;
// Above everything the game draws: the advertisement, then the debugging screen over it.
constexpr int kBannerOrder = 29000;
constexpr int kAdOrder = 30000;
constexpr int kDebuggerOrder = 31000;

struct UiRect {
    Vec2 anchorMin{0, 0}, anchorMax{1, 1}, pivot{0.5f, 0.5f}, position{0, 0}, size{0, 0};
};

SceneObject* MakeUi(Scene& scene, const std::string& name, SceneObject* parent, const UiRect& r) {
    SceneObject* o = scene.CreateObject(name, parent);
    if (const int ui = scene.LayerIndex("UI"); ui >= 0) o->layer = ui;
    auto* rt = static_cast<RectTransform*>(o->AddComponent(std::make_unique<RectTransform>(), "RectTransform"));
    rt->anchorMin = r.anchorMin;
    rt->anchorMax = r.anchorMax;
    rt->pivot = r.pivot;
    rt->anchoredPosition = r.position;
    rt->sizeDelta = r.size;
    return o;
}

template <class T>
T* Add(SceneObject* o, const char* typeName) {
    return static_cast<T*>(o->AddComponent(std::make_unique<T>(), typeName));
}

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

void Remove(Ref<SceneObject>& ref) {
    if (SceneObject* o = ref.Get()) {
        o->SetActive(false);  // gone from the screen and the pointer at once
        o->scene().Destroy(o);
    }
    ref = nullptr;
}

const char* StateName(LocalAdNetwork::UnitState s) {
    switch (s) {
        case LocalAdNetwork::UnitState::Idle: return "idle";
        case LocalAdNetwork::UnitState::Loading: return "loading";
        case LocalAdNetwork::UnitState::Loaded: return "loaded";
        case LocalAdNetwork::UnitState::Showing: return "showing";
    }
    return "?";
}

}  // namespace

LocalAdNetworkSettings LocalAdNetworkSettings::FromFile(const std::filesystem::path& file) {
    LocalAdNetworkSettings s;
    std::ifstream in(file);
    if (!in) return s;
    try {
        const auto j = nlohmann::json::parse(in, nullptr, true, true);
        auto read = [&](const char* key, float& out, float lo, float hi) {
            if (!j.contains(key)) return;
            if (!j[key].is_number() || j[key].get<float>() < lo || j[key].get<float>() > hi)
                throw std::runtime_error(fmt::format("\"{}\" must be a number from {} to {}", key, lo, hi));
            out = j[key].get<float>();
        };
        read("fillRate", s.fillRate, 0, 1);
        read("initSeconds", s.initSeconds, 0, 60);
        read("loadSeconds", s.loadSeconds, 0, 600);
        read("rewardedSeconds", s.rewardedSeconds, 0, 600);
        read("bannerLoadSeconds", s.bannerLoadSeconds, 0, 600);
        read("bannerRefreshSeconds", s.bannerRefreshSeconds, 0, 3600);
    } catch (const std::exception& e) {
        std::cerr << "outpost: " << file.string() << ": " << e.what() << "; the local ad network uses its defaults\n";
        return LocalAdNetworkSettings{};
    }
    return s;
}

LocalAdNetwork::LocalAdNetwork(World& world, Settings settings)
    : world_(world), settings_(settings), random_(world.options().seed ^ 0xad5adull) {}

LocalAdNetwork::~LocalAdNetwork() {
    // The screens call back into this network; they must not outlive it.
    if (world_.HasScene()) {
        Remove(show_.overlay);
        Remove(debugger_);
        for (auto& [unit, b] : banners_) Remove(b.object);
    }
}

std::string LocalAdNetwork::Masked(const std::string& id) {
    if (id.size() <= 4) return std::string(id.size(), '*');
    return std::string(id.size() - 4, '*') + id.substr(id.size() - 4);
}

Scene* LocalAdNetwork::CurrentScene() const { return world_.HasScene() ? &world_.scene() : nullptr; }

void LocalAdNetwork::Notify(std::string label, std::function<void()> deliver) {
    pending_.emplace_back(std::move(label), std::move(deliver));
}

// --- set-up ---------------------------------------------------------------------------

void LocalAdNetwork::InitializeSdk() {
    if (init_ != Init::NotStarted) return;
    init_ = Init::Initializing;
    initRemaining_ = settings_.initSeconds;
}

// --- rewarded -------------------------------------------------------------------------

void LocalAdNetwork::FailNextLoads(int count, AdError error) {
    failNextLoads_ = std::max(0, count);
    forcedError_ = std::move(error);
}

void LocalAdNetwork::LoadRewardedAd(const std::string& adUnit) {
    ++loadRequests_;
    RewardedUnit& u = rewarded_[adUnit];
    if (u.state == UnitState::Loading || u.state == UnitState::Showing) return;  // the load under way answers
    if (u.state == UnitState::Loaded) {
        Notify("rewarded loaded " + Masked(adUnit), [this, adUnit] { onRewardedAdLoaded.Emit(adUnit, AdInfo{adUnit, "Local"}); });
        return;
    }
    u.state = UnitState::Loading;
    u.remaining = settings_.loadSeconds;
}

bool LocalAdNetwork::IsRewardedAdReady(const std::string& adUnit) const {
    auto it = rewarded_.find(adUnit);
    return it != rewarded_.end() && it->second.state == UnitState::Loaded && init_ == Init::Done;
}

LocalAdNetwork::UnitState LocalAdNetwork::RewardedState(const std::string& adUnit) const {
    auto it = rewarded_.find(adUnit);
    return it == rewarded_.end() ? UnitState::Idle : it->second.state;
}

void LocalAdNetwork::FinishLoad(const std::string& unit, RewardedUnit& u) {
    AdError error;
    if (sdkKey_.empty())
        error = {-1, "no SDK key"};
    else if (failNextLoads_ > 0) {
        --failNextLoads_;
        error = forcedError_;
    } else if (random_.Value() >= settings_.fillRate || settings_.fillRate <= 0)
        error = {204, "No fill"};
    if (error.code == 0) {
        u.state = UnitState::Loaded;
        Notify("rewarded loaded " + Masked(unit), [this, unit] { onRewardedAdLoaded.Emit(unit, AdInfo{unit, "Local"}); });
    } else {
        u.state = UnitState::Idle;
        Notify(fmt::format("rewarded load failed {} ({} {})", Masked(unit), error.code, error.message),
               [this, unit, error] { onRewardedAdLoadFailed.Emit(unit, error); });
    }
}

void LocalAdNetwork::ShowRewardedAd(const std::string& adUnit) {
    auto displayFailed = [this, adUnit](AdError error) {
        Notify(fmt::format("rewarded display failed {} ({} {})", Masked(adUnit), error.code, error.message),
               [this, adUnit, error] { onRewardedAdDisplayFailed.Emit(adUnit, error, AdInfo{adUnit, "Local"}); });
    };
    if (show_.active) return displayFailed({-23, "another advertisement is on screen"});
    if (!IsRewardedAdReady(adUnit)) return displayFailed({-24, "no advertisement ready"});
    RewardedUnit& u = rewarded_[adUnit];
    std::optional<Outcome> chosen;
    if (!outcomes_.empty()) {
        chosen = outcomes_.front();
        outcomes_.pop_front();
    }
    if (chosen == Outcome::Fail) {
        u.state = UnitState::Idle;  // the creative is spent
        return displayFailed({-5201, "the advertisement could not be displayed"});
    }
    u.state = UnitState::Showing;
    show_ = Show{};
    show_.active = true;
    show_.unit = adUnit;
    show_.remaining = settings_.rewardedSeconds;
    // Nobody can press the close button of a headless run: there the advertisement ends by
    // itself after its reward, unless a script said otherwise.
    show_.closeItself = world_.options().headless;
    BuildOverlay();
    if (chosen) Apply(*chosen);
}

bool LocalAdNetwork::ScriptOutcome(const std::string& outcome) {
    static constexpr std::pair<const char*, Outcome> kNames[] = {
        {"reward", Outcome::Reward}, {"close", Outcome::Close}, {"click", Outcome::Click}, {"fail", Outcome::Fail}};
    for (const auto& [name, value] : kNames)
        if (outcome == name) {
            QueueOutcome(value);
            return true;
        }
    return false;
}

void LocalAdNetwork::QueueOutcome(Outcome outcome) {
    if (show_.active)
        Apply(outcome);  // the advertisement on screen ends this way
    else
        outcomes_.push_back(outcome);
}

void LocalAdNetwork::Apply(Outcome outcome) {
    switch (outcome) {
        case Outcome::Reward: show_.closeItself = true; break;
        case Outcome::Close: show_.closeNextFrame = true; break;
        case Outcome::Click:
            ClickAd();
            show_.closeItself = true;
            break;
        case Outcome::Fail: {
            const std::string unit = show_.unit;
            rewarded_[unit].state = UnitState::Idle;
            Remove(show_.overlay);
            show_ = Show{};
            const AdError error{-5201, "the advertisement could not be displayed"};
            Notify(fmt::format("rewarded display failed {} ({} {})", Masked(unit), error.code, error.message),
                   [this, unit, error] { onRewardedAdDisplayFailed.Emit(unit, error, AdInfo{unit, "Local"}); });
            break;
        }
    }
}

void LocalAdNetwork::ClickAd() {
    if (!show_.active) return;
    const std::string unit = show_.unit;
    Notify("rewarded clicked " + Masked(unit), [this, unit] { onRewardedAdClicked.Emit(unit, AdInfo{unit, "Local"}); });
}

void LocalAdNetwork::CloseAd() {
    if (show_.active) EndShow();
}

void LocalAdNetwork::EndShow() {
    const std::string unit = show_.unit;
    rewarded_[unit].state = UnitState::Idle;
    Remove(show_.overlay);
    show_ = Show{};
    Notify("rewarded hidden " + Masked(unit), [this, unit] { onRewardedAdHidden.Emit(unit, AdInfo{unit, "Local"}); });
}

void LocalAdNetwork::BuildOverlay() {
    Scene* scene = CurrentScene();
    if (!scene) return;
    SceneObject* root = MakeCanvasRoot(*scene, "LocalAd", kAdOrder, {});
    Add<Image>(root, "Image")->color = {0.04f, 0.05f, 0.08f, 1};  // covers and blocks the game

    SceneObject* creative = MakeUi(*scene, "Creative", root, {{0.08f, 0.22f}, {0.92f, 0.78f}});
    Add<Image>(creative, "Image")->color = {0.16f, 0.36f, 0.62f, 1};
    show_.clickArea = Add<Button>(creative, "Button")->onClick.Connect([this] { ClickAd(); });
    SceneObject* title = MakeUi(*scene, "Title", creative, {{0, 0.55f}, {1, 0.9f}});
    AddText(title, "Outpost test advertisement", 64);
    SceneObject* hint = MakeUi(*scene, "Hint", creative, {{0, 0.1f}, {1, 0.45f}});
    AddText(hint, "Tap here to visit the advertiser", 40);

    SceneObject* countdown = MakeUi(*scene, "Countdown", root, {{0, 1}, {0.7f, 1}, {0, 1}, {40, -40}, {0, 120}});
    show_.countdown = AddText(countdown, "", 48, TextAlign::Left);

    SceneObject* close = MakeUi(*scene, "Close", root, {{1, 1}, {1, 1}, {1, 1}, {-30, -30}, {140, 140}});
    Add<Image>(close, "Image")->color = {0.2f, 0.2f, 0.22f, 0.9f};
    show_.closeButton = Add<Button>(close, "Button")->onClick.Connect([this] { CloseAd(); });
    SceneObject* x = MakeUi(*scene, "Label", close, {});
    AddText(x, "X", 72);

    scene->Activate(*root);
    show_.overlay = root;
    if (show_.countdown) show_.countdown->text = fmt::format("Reward in {}", static_cast<int>(std::ceil(show_.remaining)));
}

// --- banner ---------------------------------------------------------------------------

void LocalAdNetwork::CreateBanner(const std::string& adUnit, BannerPosition position) {
    BannerUnit& b = banners_[adUnit];
    if (b.created) return;
    b.created = true;
    b.position = position;
    b.loaded = false;
    b.remaining = settings_.bannerLoadSeconds;
}

void LocalAdNetwork::ShowBanner(const std::string& adUnit) { banners_[adUnit].wantVisible = true; }
void LocalAdNetwork::HideBanner(const std::string& adUnit) { banners_[adUnit].wantVisible = false; }

void LocalAdNetwork::SetBannerExtraParameter(const std::string& adUnit, const std::string& key, const std::string& value) {
    banners_[adUnit].extras[key] = value;
}

void LocalAdNetwork::SetBannerBackgroundColor(const std::string& adUnit, const Color& color) {
    BannerUnit& b = banners_[adUnit];
    b.background = color;
    if (SceneObject* o = b.object.Get())
        if (auto* img = o->GetComponent<Image>()) img->color = color;
}

std::string LocalAdNetwork::BannerExtraParameter(const std::string& adUnit, const std::string& key) const {
    auto it = banners_.find(adUnit);
    if (it == banners_.end()) return {};
    auto e = it->second.extras.find(key);
    return e == it->second.extras.end() ? std::string() : e->second;
}

bool LocalAdNetwork::IsBannerVisible(const std::string& adUnit) const {
    auto it = banners_.find(adUnit);
    return it != banners_.end() && it->second.created && it->second.wantVisible;
}

SceneObject* LocalAdNetwork::BannerObject(const std::string& adUnit) const {
    auto it = banners_.find(adUnit);
    return it == banners_.end() ? nullptr : it->second.object.Get();
}

void LocalAdNetwork::SyncBanner(const std::string& unit, BannerUnit& b) {
    const bool visible = b.created && b.wantVisible;
    SceneObject* strip = b.object.Get();
    if (!visible) {
        if (strip && strip->ActiveSelf()) strip->SetActive(false);
        return;
    }
    Scene* scene = CurrentScene();
    if (!scene) return;
    if (!strip) {
        // A screen canvas fills the screen; the banner is a strip inside it.
        const bool top = b.position == BannerPosition::TopCenter;
        UiRect r{{0, top ? 1.0f : 0.0f}, {1, top ? 1.0f : 0.0f}, {0.5f, top ? 1.0f : 0.0f}, {0, 0}, {0, 150}};
        SceneObject* root = MakeCanvasRoot(*scene, "LocalAdBanner", kBannerOrder, {});
        strip = MakeUi(*scene, "Strip", root, r);
        Add<Image>(strip, "Image")->color = b.background;
        SceneObject* label = MakeUi(*scene, "Label", strip, {});
        AddText(label, "", 40);
        scene->Activate(*root);
        b.object = strip;
    }
    if (!strip->ActiveSelf()) strip->SetActive(true);
    if (SceneObject* label = strip->Find("Label"))
        if (auto* t = label->GetComponent<Text>()) t->text = b.loaded ? "Test banner - Outpost local ads" : "";
    (void)unit;
}

// --- debugging screen -----------------------------------------------------------------

void LocalAdNetwork::ShowMediationDebugger() {
    Scene* scene = CurrentScene();
    if (!scene || debugger_) return;
    SceneObject* root = MakeCanvasRoot(*scene, "LocalAdDebugger", kDebuggerOrder, {});
    Add<Image>(root, "Image")->color = {0.02f, 0.02f, 0.03f, 0.96f};
    SceneObject* info = MakeUi(*scene, "Info", root, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, -60}, {-80, -240}});
    debuggerText_ = AddText(info, "", 30, TextAlign::Left);
    SceneObject* close = MakeUi(*scene, "Close", root, {{1, 1}, {1, 1}, {1, 1}, {-30, -30}, {140, 140}});
    Add<Image>(close, "Image")->color = {0.2f, 0.2f, 0.22f, 1};
    debuggerClose_ = Add<Button>(close, "Button")->onClick.Connect([this] { CloseMediationDebugger(); });
    AddText(MakeUi(*scene, "Label", close, {}), "X", 72);
    scene->Activate(*root);
    debugger_ = root;
    RefreshDebugger();
}

void LocalAdNetwork::CloseMediationDebugger() {
    Remove(debugger_);
    debuggerText_ = nullptr;
    debuggerClose_.Disconnect();
}

void LocalAdNetwork::RefreshDebugger() {
    Text* t = debuggerText_.Get();
    if (!t) return;
    // Identifiers are configuration that never goes to a screen or a log in full.
    std::string s = "Local ad network - mediation debugger\n\n";
    s += fmt::format("SDK: {}\n", init_ == Init::Done ? "initialised" : init_ == Init::Initializing ? "initialising" : "not started");
    s += fmt::format("SDK key: {}\n", sdkKey_.empty() ? "missing" : fmt::format("set ({} characters)", sdkKey_.size()));
    s += fmt::format("User identifier: {}\nUser consent: {}\n", userId_.empty() ? "missing" : "set", consent_ ? "yes" : "no");
    s += fmt::format("Fill rate: {:.0f}%\n\nAd units\n", settings_.fillRate * 100);
    for (const auto& [unit, u] : rewarded_) s += fmt::format("  rewarded {}  {}\n", Masked(unit), StateName(u.state));
    for (const auto& [unit, b] : banners_)
        s += fmt::format("  banner   {}  {}{}\n", Masked(unit), !b.created ? "not created" : b.loaded ? "loaded" : "loading",
                         b.created && b.wantVisible ? ", shown" : "");
    s += "\nRecent notifications\n";
    for (const auto& r : recent_) s += "  " + r + "\n";
    t->text = s;
}

// --- the frame ------------------------------------------------------------------------

void LocalAdNetwork::Update(Scene& scene) {
    const float dt = scene.time.unscaledDeltaTime;
    clock_ += dt;

    if (init_ == Init::Initializing && (initRemaining_ -= dt) <= 0) {
        init_ = Init::Done;
        Notify("sdk initialised", [this] { onSdkInitialized.Emit(); });
    }

    for (auto& [unit, u] : rewarded_) {
        if (u.state != UnitState::Loading) continue;
        if (init_ == Init::NotStarted) {
            u.state = UnitState::Idle;
            const std::string id = unit;
            Notify("rewarded load failed " + Masked(id) + " (-1 not initialised)",
                   [this, id] { onRewardedAdLoadFailed.Emit(id, AdError{-1, "the SDK is not initialised"}); });
            continue;
        }
        if (init_ == Init::Done && (u.remaining -= dt) <= 0) FinishLoad(unit, u);
    }

    if (show_.active) {
        if (show_.closeNextFrame) {
            EndShow();
        } else if (!show_.rewarded && (show_.remaining -= dt) <= 0) {
            show_.remaining = 0;
            show_.rewarded = true;
            const std::string unit = show_.unit;
            Notify("rewarded reward received " + Masked(unit), [this, unit] {
                onRewardedAdReceivedReward.Emit(unit, AdReward{"coins", 1}, AdInfo{unit, "Local"});
            });
            if (show_.closeItself) EndShow();
        }
        if (show_.active && show_.countdown)
            show_.countdown->text = show_.rewarded ? "Reward earned - close the advertisement"
                                                   : fmt::format("Reward in {}", static_cast<int>(std::ceil(show_.remaining)));
    }

    for (auto& [unit, b] : banners_) {
        if (b.created && init_ == Init::Done) {
            const bool due = !b.loaded || (b.wantVisible && settings_.bannerRefreshSeconds > 0);
            if (due && (b.remaining -= dt) <= 0) {
                b.loaded = true;
                b.remaining = settings_.bannerRefreshSeconds;
                const std::string id = unit;
                Notify("banner loaded " + Masked(id), [this, id] { onBannerAdLoaded.Emit(id, AdInfo{id, "Local"}); });
            }
        }
        SyncBanner(unit, b);
    }

    // Deliver what is due; what the handlers cause waits for the next frame.
    auto due = std::move(pending_);
    pending_.clear();
    for (auto& [label, deliver] : due) {
        recent_.push_back(fmt::format("{:8.2f} s  {}", clock_, label));
        if (recent_.size() > kRecentShown) recent_.pop_front();
        deliver();
    }
    RefreshDebugger();
}

}  // namespace outpost
