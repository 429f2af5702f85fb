#pragma once

#include <string>

#include "platform/core/MathTypes.h"
#include "platform/core/Signal.h"

namespace outpost {

class Scene;

struct AdInfo {
    std::string adUnitIdentifier;
    std::string networkName;
};

struct AdError {
    int code = 0;
    std::string message;
};

struct AdReward {
    std::string label;
    int amount = 0;
};

enum class BannerPosition { TopCenter, BottomCenter };

// The ad-mediation SDK as the game uses it: set-up, rewarded advertisements, the banner and
// the debugging screen. Every notification is delivered on the main thread, during a frame.
class AdsSdk {
public:
    virtual ~AdsSdk() = default;

    // --- set-up ---
    virtual void SetSdkKey(const std::string& key) = 0;
    virtual void SetUserId(const std::string& userId) = 0;
    virtual void SetHasUserConsent(bool consent) = 0;
    virtual void InitializeSdk() = 0;
    virtual bool IsInitialized() const = 0;

    // --- rewarded ---
    virtual void LoadRewardedAd(const std::string& adUnit) = 0;
    virtual bool IsRewardedAdReady(const std::string& adUnit) const = 0;
    virtual void ShowRewardedAd(const std::string& adUnit) = 0;
    // A full-screen advertisement (or the debugging screen) covers the game now: nothing the
    // game draws over its own screen should show.
    virtual bool IsFullScreenShown() const { return false; }

    // --- banner ---
    virtual void CreateBanner(const std::string& adUnit, BannerPosition position) = 0;
    virtual void ShowBanner(const std::string& adUnit) = 0;
    virtual void HideBanner(const std::string& adUnit) = 0;
    virtual void SetBannerExtraParameter(const std::string& adUnit, const std::string& key,
                                         const std::string& value) = 0;
    virtual void SetBannerBackgroundColor(const std::string& adUnit, const Color& color) = 0;

    // --- tools ---
    virtual void ShowMediationDebugger() = 0;

    // --- notifications ---
    Signal<> onSdkInitialized;
    Signal<const std::string&, const AdInfo&> onRewardedAdLoaded;
    Signal<const std::string&, const AdError&> onRewardedAdLoadFailed;
    Signal<const std::string&, const AdInfo&> onRewardedAdClicked;
    Signal<const std::string&, const AdInfo&> onRewardedAdHidden;
    Signal<const std::string&, const AdReward&, const AdInfo&> onRewardedAdReceivedReward;
    Signal<const std::string&, const AdError&, const AdInfo&> onRewardedAdDisplayFailed;
    Signal<const std::string&, const AdInfo&> onBannerAdLoaded;

    // --- the platform's side, never called by the game ---
    // Once a frame on the main thread: timers run and notifications are delivered.
    virtual void Update(Scene& /*scene*/) {}
    // A headless script chooses how the next advertisement ends: "reward", "close", "click",
    // "fail". Returns false for anything else.
    virtual bool ScriptOutcome(const std::string& /*outcome*/) { return false; }
};

}  // namespace outpost
