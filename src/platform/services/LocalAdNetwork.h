#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <cmath>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/Random.h"
#include "platform/services/AdsSdk.h"

namespace outpost {

class SceneObject;

// How the local ad network behaves (config/local_ad_network.json).
struct LocalAdNetworkSettings {
    float fillRate = 1;               // share of rewarded loads that fill, 0 to 1
    float initSeconds = 0.5f;         // until the SDK reports itself initialised
    float loadSeconds = 1.5f;         // simulated time of one load
    float rewardedSeconds = 5;        // countdown before the reward
    float bannerLoadSeconds = 1;
    float bannerRefreshSeconds = 30;  // a shown banner loads a new creative; 0: never
    // A missing file gives the defaults; a damaged one is a JsonFileError naming the file and
    // the value (the app stops with exit 1 rather than play with settings nobody chose).
    static LocalAdNetworkSettings FromFile(const std::filesystem::path& file);
};

// What the local ad network puts on the screen. The network decides what is shown and
// when; the app builds the screens on its UI, and they call back when the player taps them.
class LocalAdScreens {
public:
    virtual ~LocalAdScreens() = default;
    // The full-screen advertisement: its creative calls `onClick`, its close button `onClose`.
    virtual void ShowAd(std::function<void()> onClick, std::function<void()> onClose) = 0;
    virtual void SetAdCountdown(const std::string& text) = 0;
    virtual void HideAd() = 0;
    // A banner strip at the edge of the screen, made on its first show.
    virtual void ShowBanner(const std::string& unit, BannerPosition position, const Color& background,
                            const std::string& label) = 0;
    virtual void HideBanner(const std::string& unit) = 0;
    virtual void SetBannerBackground(const std::string& unit, const Color& color) = 0;
    // The debugging screen; its close button calls `onClose`. False when it is already shown
    // or there is no scene to show it in.
    virtual bool ShowDebugger(std::function<void()> onClose) = 0;
    virtual bool DebuggerShown() const = 0;
    virtual void SetDebuggerText(const std::string& text) = 0;
    virtual void HideDebugger() = 0;
    // What is on the screen now, for tests and tools.
    virtual SceneObject* AdObject() const = 0;
    virtual SceneObject* BannerObject(const std::string& unit) const = 0;
    virtual SceneObject* DebuggerObject() const = 0;
};

// An ad network that lives in the process: no network, no accounts. A rewarded load fills
// after a short simulated delay at a configurable fill rate (failures can be forced); a
// shown advertisement is a full-screen UI canvas on top of the game with a countdown, the
// reward at its end, a close button and a clickable area; the banner is a strip at the edge
// of the screen; the debugging screen lists the units, their state and recent notifications.
// Without screens it runs all the same and shows nothing.
// Timers run in unscaled time: an advertisement pauses nothing unless the game says so.
// Notifications are queued and delivered during the next frame, on the main thread.
class LocalAdNetwork : public AdsSdk {
public:
    using Settings = LocalAdNetworkSettings;
    // Late: the advertisement closes at the end of its countdown and its reward comes
    // kLateRewardSeconds after, as networks sometimes deliver it.
    enum class Outcome { Reward, Close, Click, Fail, Late };
    static constexpr float kLateRewardSeconds = 2.0f;
    enum class UnitState { Idle, Loading, Loaded, Showing };

    // `seed`: its chance of filling; `headless`: an advertisement ends by itself after its
    // reward, since nobody can press its close button.
    LocalAdNetwork(uint64_t seed, bool headless, Settings settings = {});
    void SetScreens(std::unique_ptr<LocalAdScreens> screens) { screens_ = std::move(screens); }
    ~LocalAdNetwork() override;

    void SetSdkKey(const std::string& key) override { sdkKey_ = key; }
    void SetUserId(const std::string& userId) override { userId_ = userId; }
    void SetHasUserConsent(bool consent) override { consent_ = consent; }
    void InitializeSdk() override;
    bool IsInitialized() const override { return init_ == Init::Done; }

    void LoadRewardedAd(const std::string& adUnit) override;
    bool IsRewardedAdReady(const std::string& adUnit) const override;
    void ShowRewardedAd(const std::string& adUnit) override;

    void CreateBanner(const std::string& adUnit, BannerPosition position) override;
    void ShowBanner(const std::string& adUnit) override;
    void HideBanner(const std::string& adUnit) override;
    void SetBannerExtraParameter(const std::string& adUnit, const std::string& key, const std::string& value) override;
    void SetBannerBackgroundColor(const std::string& adUnit, const Color& color) override;

    void ShowMediationDebugger() override;
    void CloseMediationDebugger();

    void Update(Scene& scene) override;
    bool ScriptOutcome(const std::string& outcome) override;

    // --- what the player does on the advertisement, and what tests and tools look at ---
    void ClickAd();  // the clickable area
    void CloseAd();  // the close button
    void QueueOutcome(Outcome outcome);
    void FailNextLoads(int count, AdError error = {204, "No fill"});
    Settings& settings() { return settings_; }
    bool IsShowing() const { return show_.active; }
    bool IsFullScreenShown() const override { return show_.active || (screens_ && screens_->DebuggerShown()); }
    float ShowRemaining() const { return show_.remaining; }
    UnitState RewardedState(const std::string& adUnit) const;
    int LoadRequests() const { return loadRequests_; }
    bool HasUserConsent() const { return consent_; }
    bool IsBannerVisible(const std::string& adUnit) const;
    std::string BannerExtraParameter(const std::string& adUnit, const std::string& key) const;
    const std::deque<std::string>& RecentNotifications() const { return recent_; }
    SceneObject* AdOverlay() const { return screens_ ? screens_->AdObject() : nullptr; }
    SceneObject* BannerObject(const std::string& adUnit) const;
    SceneObject* DebuggerObject() const { return screens_ ? screens_->DebuggerObject() : nullptr; }

    static std::string Masked(const std::string& id);  // only the last four characters show

private:
    enum class Init { NotStarted, Initializing, Done };
    struct RewardedUnit {
        UnitState state = UnitState::Idle;
        float remaining = 0;
    };
    struct BannerUnit {
        bool created = false;
        bool wantVisible = false;
        bool loaded = false;
        BannerPosition position = BannerPosition::BottomCenter;
        float remaining = 0;
        Color background{0, 0, 0, 1};
        std::map<std::string, std::string> extras;
    };
    struct Show {
        bool active = false;
        std::string unit;
        float remaining = 0;
        bool rewarded = false;
        bool closeItself = false;  // ends by itself after the reward (headless, or a chosen outcome)
        bool closeNextFrame = false;
        bool late = false;  // the reward comes after the close
    };
    struct LateReward {
        std::string unit;
        float remaining = 0;
    };
    std::vector<LateReward> lateRewards_;

    void Notify(std::string label, std::function<void()> deliver);
    void FinishLoad(const std::string& unit, RewardedUnit& u);
    void Apply(Outcome outcome);
    void EndShow();
    void BuildOverlay();
    void SyncBanner(const std::string& unit, BannerUnit& b);
    void RefreshDebugger();
    std::string CountdownText() const;

    bool headless_;
    Settings settings_;
    Random random_;
    std::string sdkKey_, userId_;
    bool consent_ = false;
    Init init_ = Init::NotStarted;
    float initRemaining_ = 0;
    std::map<std::string, RewardedUnit> rewarded_;
    std::map<std::string, BannerUnit> banners_;
    Show show_;
    std::deque<Outcome> outcomes_;
    int failNextLoads_ = 0;
    AdError forcedError_;
    int loadRequests_ = 0;
    std::deque<std::pair<std::string, std::function<void()>>> pending_;
    std::deque<std::string> recent_;
    double clock_ = 0;  // unscaled seconds this network has run
    // Last: they go first, while the callbacks they hold still have this network.
    std::unique_ptr<LocalAdScreens> screens_;
};

}  // namespace outpost
