/*
 * Simulates rewarded advertisements and banners with per-unit state and countdown timers. Calls
 * from the game mostly change that state or queue a notification; Update does the timed work,
 * first the SDK start, then rewarded loads, the running show, late rewards and banners. Signals to
 * the game are emitted from the pending queue at the end of Update, not from inside the call that
 * caused them. A rewarded unit goes from Idle through Loading and Loaded to Showing and back to
 * Idle, while a single Show record holds the one advertisement that can be on screen. Screens are
 * optional, so the state advances the same way without them.
 */
#include "platform/services/LocalAdNetwork.h"

#include <algorithm>
#include <iostream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/assets/AssetFile.h"
#include "platform/core/Excerpt.h"
#include "platform/core/JsonFile.h"
#include "platform/core/Scene.h"

namespace outpost {

namespace {

// Caps the history that the debugging screen lists: when a thirteenth notification is delivered,
// the oldest drops out.
constexpr size_t kRecentShown = 12;

const char* StateName(LocalAdNetwork::UnitState s) {
    switch (s) {
        case LocalAdNetwork::UnitState::Idle: return "idle";
        case LocalAdNetwork::UnitState::Loading: return "loading";
        case LocalAdNetwork::UnitState::Loaded: return "loaded";
        case LocalAdNetwork::UnitState::Showing: return "showing";
    }
    // Reached only by a value outside the enumeration; the switch has no default, so compilers can
    // warn when a new state lacks a name.
    return "?";
}

}  // namespace

// Starts from the defaults and overwrites only the keys present, so a file may set a single value.
// Unreadable text, a root that is not an object, an unknown key or a value out of range throws,
// and no half-read settings are returned.
LocalAdNetworkSettings LocalAdNetworkSettings::FromFile(const std::filesystem::path& file) {
    LocalAdNetworkSettings s;
    if (!AssetFileExists(file)) return s;  // tuning of its own is optional
    std::string text, error;
    if (!ReadAssetFile(file, text, error)) throw JsonFileError(file.string() + ": " + error, 0);
    const nlohmann::json j = ParseJson(text, file.string());
    if (!j.is_object()) throw JsonFileError(file.string() + ": the settings are one object", 0);
    // A misspelt key would otherwise leave its setting at the default without a word.
    static const char* const kKeys[] = {"fillRate",          "initSeconds",       "loadSeconds",
                                        "rewardedSeconds",   "bannerLoadSeconds", "bannerRefreshSeconds"};
    for (auto it = j.begin(); it != j.end(); ++it)
        if (std::none_of(std::begin(kKeys), std::end(kKeys), [&](const char* k) { return it.key() == k; }))
            throw JsonFileError(file.string() + ": $." + Excerpt(it.key()) + " is not a setting of the local ad network",
                                0);
    // Leaves the default alone when the key is absent. That test must come first, because
    // operator[] on a const JSON object requires the key to exist.
    auto read = [&](const char* key, float& out, float lo, float hi) {
        if (!j.contains(key)) return;
        // The range is checked in double before narrowing to float, and both limits are allowed: a
        // fillRate of 1 passes, 1.5 throws.
        if (!j[key].is_number() || !(j[key].get<double>() >= lo && j[key].get<double>() <= hi))
            throw JsonFileError(fmt::format("{}: \"{}\" must be a number from {} to {}", file.string(), key, lo, hi),
                                0);
        out = j[key].get<float>();
    };
    read("fillRate", s.fillRate, 0, 1);
    read("initSeconds", s.initSeconds, 0, 60);
    read("loadSeconds", s.loadSeconds, 0, 600);
    read("rewardedSeconds", s.rewardedSeconds, 0, 600);
    read("bannerLoadSeconds", s.bannerLoadSeconds, 0, 600);
    read("bannerRefreshSeconds", s.bannerRefreshSeconds, 0, 3600);
    return s;
}

LocalAdNetwork::LocalAdNetwork(uint64_t seed, bool headless, Settings settings)
    : headless_(headless), settings_(settings), random_(seed ^ 0xad5adull) {}

// The screens call back into this network; they go with it (screens_ is destroyed first).
LocalAdNetwork::~LocalAdNetwork() = default;

// Keeps the length and the last four characters: "abcdefgh" becomes "****efgh". An identifier of
// four characters or fewer is starred whole, since its tail would give all of it away.
std::string LocalAdNetwork::Masked(const std::string& id) {
    if (id.size() <= 4) return std::string(id.size(), '*');
    return std::string(id.size() - 4, '*') + id.substr(id.size() - 4);
}

// Queues a signal together with the label that the recent list will show. The queue is first in,
// first out, so the order of calls here is the order the game sees. Callers capture identifiers by
// value because the callback runs after they have returned.
void LocalAdNetwork::Notify(std::string label, std::function<void()> deliver) {
    pending_.emplace_back(std::move(label), std::move(deliver));
}

// --- set-up ---------------------------------------------------------------------------

void LocalAdNetwork::InitializeSdk() {
    // A repeated call neither restarts the timer nor causes a second initialised signal.
    if (init_ != Init::NotStarted) return;
    init_ = Init::Initializing;
    initRemaining_ = settings_.initSeconds;
}

// --- rewarded -------------------------------------------------------------------------

void LocalAdNetwork::FailNextLoads(int count, AdError error) {
    // Replaces what was left of an earlier count rather than adding to it, and a negative count
    // means none. The count is used up when loads finish, not when they are requested, so a load
    // already under way can be the one that fails.
    failNextLoads_ = std::max(0, count);
    forcedError_ = std::move(error);
}

void LocalAdNetwork::LoadRewardedAd(const std::string& adUnit) {
    // Counts requests, including those that start no new load.
    ++loadRequests_;
    RewardedUnit& u = rewarded_[adUnit];
    if (u.state == UnitState::Loading || u.state == UnitState::Showing) return;  // the load under way answers
    // An advertisement already in hand is announced again without a new delay or another chance of
    // failing.
    if (u.state == UnitState::Loaded) {
        Notify("rewarded loaded " + Masked(adUnit), [this, adUnit] { onRewardedAdLoaded.Emit(adUnit, AdInfo{adUnit, "Local"}); });
        return;
    }
    // Only the timer is set here. Update runs it once the SDK is initialised; a request made
    // during initialisation waits, and one made before it has started fails at the next Update.
    u.state = UnitState::Loading;
    u.remaining = settings_.loadSeconds;
}

bool LocalAdNetwork::IsRewardedAdReady(const std::string& adUnit) const {
    // Uses find rather than operator[], so that asking about an unknown unit does not create an
    // entry that the debugging screen would then list.
    auto it = rewarded_.find(adUnit);
    return it != rewarded_.end() && it->second.state == UnitState::Loaded && init_ == Init::Done;
}

LocalAdNetwork::UnitState LocalAdNetwork::RewardedState(const std::string& adUnit) const {
    auto it = rewarded_.find(adUnit);
    return it == rewarded_.end() ? UnitState::Idle : it->second.state;
}

// Decides a load whose time is up. A missing SDK key comes first and uses up no forced failure;
// forced failures come next and take no random draw; only then does the fill rate decide. With a
// rate of 0.25, a draw of 0.1 fills and a draw of 0.6 gives "No fill".
void LocalAdNetwork::FinishLoad(const std::string& unit, RewardedUnit& u) {
    AdError error;
    if (sdkKey_.empty())
        error = {-1, "no SDK key"};
    else if (failNextLoads_ > 0) {
        --failNextLoads_;
        error = forcedError_;
    } else if (random_.Value() >= settings_.fillRate || settings_.fillRate <= 0)
        error = {204, "No fill"};
    // Code 0 stands for success here, so an error passed to FailNextLoads needs a non-zero code to
    // count as a failure.
    if (error.code == 0) {
        u.state = UnitState::Loaded;
        Notify("rewarded loaded " + Masked(unit), [this, unit] { onRewardedAdLoaded.Emit(unit, AdInfo{unit, "Local"}); });
    } else {
        u.state = UnitState::Idle;
        Notify(fmt::format("rewarded load failed {} ({} {})", Masked(unit), error.code, error.message),
               [this, unit, error] { onRewardedAdLoadFailed.Emit(unit, error); });
    }
}

// Refuses when a show is running or the unit is not ready, and reports that through the queue. A
// refused call leaves scripted outcomes untouched; they are taken one for each show that gets past
// both checks.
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
    // An empty optional compares unequal to every outcome, so an unscripted show passes this test.
    if (chosen == Outcome::Fail) {
        u.state = UnitState::Idle;  // the creative is spent
        return displayFailed({-5201, "the advertisement could not be displayed"});
    }
    u.state = UnitState::Showing;
    // Starting from a fresh record clears the flags of the previous show, such as late or
    // closeNextFrame.
    show_ = Show{};
    show_.active = true;
    show_.unit = adUnit;
    show_.remaining = settings_.rewardedSeconds;
    // Nobody can press the close button of a headless run: there the advertisement ends by
    // itself after its reward, unless a script said otherwise.
    show_.closeItself = headless_;
    BuildOverlay();
    // Applied last, because Apply and ClickAd work on the active show and would find nothing
    // before it is set up.
    if (chosen) Apply(*chosen);
}

// Names must match exactly, in lower case; an unknown one returns false and queues nothing.
bool LocalAdNetwork::ScriptOutcome(const std::string& outcome) {
    static constexpr std::pair<const char*, Outcome> kNames[] = {
        {"reward", Outcome::Reward}, {"close", Outcome::Close}, {"click", Outcome::Click}, {"fail", Outcome::Fail},
        {"late", Outcome::Late}};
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

// Steers the show that is already active. Reward, Late and Click let the countdown run and set how
// it ends; Close ends it at the next Update without waiting for the reward; Fail tears it down at
// once and reports a display failure instead of a hidden signal.
void LocalAdNetwork::Apply(Outcome outcome) {
    switch (outcome) {
        case Outcome::Reward: show_.closeItself = true; break;
        case Outcome::Late:
            show_.closeItself = true;
            show_.late = true;
            break;
        case Outcome::Close: show_.closeNextFrame = true; break;
        case Outcome::Click:
            ClickAd();
            show_.closeItself = true;
            break;
        case Outcome::Fail: {
            // Copied because the record holding the name is reset a few lines below, while the
            // notification still needs it.
            const std::string unit = show_.unit;
            rewarded_[unit].state = UnitState::Idle;
            if (screens_) screens_->HideAd();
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

// Closing before the countdown ends forfeits the reward, since the remaining time is discarded
// with the show. The active test makes a second tap harmless.
void LocalAdNetwork::CloseAd() {
    if (show_.active) EndShow();
}

// The common end of a show, whether closed by the player, by a script or by itself. The unit
// returns to Idle, so it has to be loaded again before another show.
void LocalAdNetwork::EndShow() {
    const std::string unit = show_.unit;
    rewarded_[unit].state = UnitState::Idle;
    if (screens_) screens_->HideAd();
    show_ = Show{};
    Notify("rewarded hidden " + Masked(unit), [this, unit] { onRewardedAdHidden.Emit(unit, AdInfo{unit, "Local"}); });
}

void LocalAdNetwork::BuildOverlay() {
    if (!screens_) return;
    screens_->ShowAd([this] { ClickAd(); }, [this] { CloseAd(); });
    screens_->SetAdCountdown(CountdownText());
}

std::string LocalAdNetwork::CountdownText() const {
    // Rounds up, so 4.2 seconds left reads "Reward in 5" and the count does not reach 0 while time
    // remains.
    return show_.rewarded ? "Reward earned - close the advertisement"
                          : fmt::format("Reward in {}", static_cast<int>(std::ceil(show_.remaining)));
}

// --- banner ---------------------------------------------------------------------------

void LocalAdNetwork::CreateBanner(const std::string& adUnit, BannerPosition position) {
    BannerUnit& b = banners_[adUnit];
    // A second creation is ignored: the first position stays and the load timer is not restarted.
    if (b.created) return;
    b.created = true;
    b.position = position;
    b.loaded = false;
    b.remaining = settings_.bannerLoadSeconds;
}

// Records only the wish, which may come before CreateBanner. SyncBanner brings the screen into
// line during Update.
void LocalAdNetwork::ShowBanner(const std::string& adUnit) { banners_[adUnit].wantVisible = true; }
void LocalAdNetwork::HideBanner(const std::string& adUnit) { banners_[adUnit].wantVisible = false; }

void LocalAdNetwork::SetBannerExtraParameter(const std::string& adUnit, const std::string& key, const std::string& value) {
    banners_[adUnit].extras[key] = value;
}

void LocalAdNetwork::SetBannerBackgroundColor(const std::string& adUnit, const Color& color) {
    BannerUnit& b = banners_[adUnit];
    b.background = color;
    // The colour is stored for later shows and also passed on at once, ahead of the next Update.
    if (screens_) screens_->SetBannerBackground(adUnit, color);
}

std::string LocalAdNetwork::BannerExtraParameter(const std::string& adUnit, const std::string& key) const {
    auto it = banners_.find(adUnit);
    if (it == banners_.end()) return {};
    auto e = it->second.extras.find(key);
    // An empty result means either that the parameter was never set or that it was set to an empty
    // string.
    return e == it->second.extras.end() ? std::string() : e->second;
}

bool LocalAdNetwork::IsBannerVisible(const std::string& adUnit) const {
    auto it = banners_.find(adUnit);
    return it != banners_.end() && it->second.created && it->second.wantVisible;
}

SceneObject* LocalAdNetwork::BannerObject(const std::string& adUnit) const {
    return screens_ && banners_.count(adUnit) ? screens_->BannerObject(adUnit) : nullptr;
}

// Runs for each known banner in every Update and states the wanted result instead of tracking
// changes, so screens attached late still catch up. The label stays empty until the first load is
// done.
void LocalAdNetwork::SyncBanner(const std::string& unit, BannerUnit& b) {
    if (!screens_) return;
    if (b.created && b.wantVisible)
        screens_->ShowBanner(unit, b.position, b.background, b.loaded ? "Test banner - Outpost local ads" : "");
    else
        screens_->HideBanner(unit);
}

// --- debugging screen -----------------------------------------------------------------

void LocalAdNetwork::ShowMediationDebugger() {
    // Filled straight away when it opens, so that the text does not wait for the next Update.
    if (screens_ && screens_->ShowDebugger([this] { CloseMediationDebugger(); })) RefreshDebugger();
}

void LocalAdNetwork::CloseMediationDebugger() {
    if (screens_) screens_->HideDebugger();
}

void LocalAdNetwork::RefreshDebugger() {
    if (!screens_ || !screens_->DebuggerShown()) return;
    // Identifiers are configuration that never goes to a screen or a log in full.
    std::string s = "Local ad network - mediation debugger\n\n";
    s += fmt::format("SDK: {}\n", init_ == Init::Done ? "initialised" : init_ == Init::Initializing ? "initialising" : "not started");
    s += fmt::format("SDK key: {}\n", sdkKey_.empty() ? "missing" : fmt::format("set ({} characters)", sdkKey_.size()));
    s += fmt::format("User identifier: {}\nUser consent: {}\n", userId_.empty() ? "missing" : "set", consent_ ? "yes" : "no");
    s += fmt::format("Fill rate: {:.0f}%\n\nAd units\n", settings_.fillRate * 100);
    for (const auto& [unit, u] : rewarded_) s += fmt::format("  rewarded {}  {}\n", Masked(unit), StateName(u.state));
    // An entry exists as soon as a call such as ShowBanner names the unit, hence the "not created"
    // case.
    for (const auto& [unit, b] : banners_)
        s += fmt::format("  banner   {}  {}{}\n", Masked(unit), !b.created ? "not created" : b.loaded ? "loaded" : "loading",
                         b.created && b.wantVisible ? ", shown" : "");
    s += "\nRecent notifications\n";
    for (const auto& r : recent_) s += "  " + r + "\n";
    screens_->SetDebuggerText(s);
}

// --- the frame ------------------------------------------------------------------------

void LocalAdNetwork::Update(Scene& scene) {
    const float dt = scene.time.unscaledDeltaTime;
    clock_ += dt;

    // The timer is reduced only while initialising, thanks to the short circuit. Loads and banners
    // further down already see Done in the same frame.
    if (init_ == Init::Initializing && (initRemaining_ -= dt) <= 0) {
        init_ = Init::Done;
        Notify("sdk initialised", [this] { onSdkInitialized.Emit(); });
    }

    for (auto& [unit, u] : rewarded_) {
        if (u.state != UnitState::Loading) continue;
        if (init_ == Init::NotStarted) {
            u.state = UnitState::Idle;
            // The notification needs its own copy of the name, and before C++20 a lambda cannot
            // capture a structured binding.
            const std::string id = unit;
            Notify("rewarded load failed " + Masked(id) + " (-1 not initialised)",
                   [this, id] { onRewardedAdLoadFailed.Emit(id, AdError{-1, "the SDK is not initialised"}); });
            continue;
        }
        if (init_ == Init::Done && (u.remaining -= dt) <= 0) FinishLoad(unit, u);
    }

    if (show_.active) {
        // Tested before the countdown, so a scripted close wins even in the frame where the reward
        // would have fallen due.
        if (show_.closeNextFrame) {
            EndShow();
        } else if (!show_.rewarded && (show_.remaining -= dt) <= 0) {
            // Clamped so that ShowRemaining does not report the overshoot of the last frame as
            // negative time.
            show_.remaining = 0;
            show_.rewarded = true;
            const std::string unit = show_.unit;
            if (show_.late) {
                lateRewards_.push_back({unit, kLateRewardSeconds});
                EndShow();
            } else {
                // Queued before EndShow, so the game receives the reward before the hidden signal.
                // The late branch above reverses this: hidden first, reward afterwards.
                Notify("rewarded reward received " + Masked(unit), [this, unit] {
                    onRewardedAdReceivedReward.Emit(unit, AdReward{"coins", 1}, AdInfo{unit, "Local"});
                });
                if (show_.closeItself) EndShow();
            }
        }
        if (show_.active && screens_) screens_->SetAdCountdown(CountdownText());
    }

    // Runs after the show step, so a reward added in this frame already loses this frame's time.
    // With frames of 0.5 s and a countdown of 5 s, the show ends in the 10th Update, 2 s drops to
    // 1.5 at once, and the reward is delivered in the 13th.
    for (auto it = lateRewards_.begin(); it != lateRewards_.end();) {
        if ((it->remaining -= dt) > 0) {
            ++it;
            continue;
        }
        const std::string unit = it->unit;
        Notify("rewarded reward received late " + Masked(unit), [this, unit] {
            onRewardedAdReceivedReward.Emit(unit, AdReward{"coins", 1}, AdInfo{unit, "Local"});
        });
        it = lateRewards_.erase(it);
    }

    for (auto& [unit, b] : banners_) {
        if (b.created && init_ == Init::Done) {
            // The first load proceeds even for a hidden banner. Later refreshes count down only
            // while the banner is wanted on screen, so hiding it pauses the timer where it stands.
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
    // A moved-from deque has an unspecified content, so it is emptied explicitly. Handlers can
    // then append to it while the loop walks the separate local queue.
    pending_.clear();
    for (auto& [label, deliver] : due) {
        // Recorded before delivery, so a handler that looks at the recent list finds its own
        // notification there.
        recent_.push_back(fmt::format("{:8.2f} s  {}", clock_, label));
        if (recent_.size() > kRecentShown) recent_.pop_front();
        deliver();
    }
    // Comes after delivery so that the screen includes this frame's notifications and any state
    // their handlers changed.
    RefreshDebugger();
}

}  // namespace outpost
