#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/MathTypes.h"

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

// One notification of the SDK. Handlers carry a name: adding a name that is already there
// does nothing, so a handler is attached at most once, and a handler may remove itself (or
// others) while it is being called. Handlers added during a notification wait for the next.
template <class... Args>
class AdNotification {
public:
    using Handler = std::function<void(const Args&...)>;

    bool Add(const std::string& name, Handler handler) {
        if (Has(name)) return false;
        handlers_.push_back({name, std::make_shared<Handler>(std::move(handler))});
        return true;
    }
    bool Remove(const std::string& name) {
        for (auto it = handlers_.begin(); it != handlers_.end(); ++it)
            if (it->first == name) {
                handlers_.erase(it);
                return true;
            }
        return false;
    }
    bool Has(const std::string& name) const {
        for (const auto& h : handlers_)
            if (h.first == name) return true;
        return false;
    }
    size_t Count() const { return handlers_.size(); }

    void Fire(const Args&... args) const {
        const auto snapshot = handlers_;
        for (const auto& [name, handler] : snapshot)
            if (StillAttached(name, handler)) (*handler)(args...);
    }

private:
    bool StillAttached(const std::string& name, const std::shared_ptr<Handler>& h) const {
        for (const auto& e : handlers_)
            if (e.first == name) return e.second == h;
        return false;
    }
    std::vector<std::pair<std::string, std::shared_ptr<Handler>>> handlers_;
};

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
    AdNotification<> onSdkInitialized;
    AdNotification<std::string, AdInfo> onRewardedAdLoaded;
    AdNotification<std::string, AdError> onRewardedAdLoadFailed;
    AdNotification<std::string, AdInfo> onRewardedAdClicked;
    AdNotification<std::string, AdInfo> onRewardedAdHidden;
    AdNotification<std::string, AdReward, AdInfo> onRewardedAdReceivedReward;
    AdNotification<std::string, AdError, AdInfo> onRewardedAdDisplayFailed;
    AdNotification<std::string, AdInfo> onBannerAdLoaded;

    // --- the platform's side, never called by the game ---
    // Once a frame on the main thread: timers run and notifications are delivered.
    virtual void Update(Scene& /*scene*/) {}
    // A headless script chooses how the next advertisement ends: "reward", "close", "click",
    // "fail". Returns false for anything else.
    virtual bool ScriptOutcome(const std::string& /*outcome*/) { return false; }
};

}  // namespace outpost
