#include "monetisation/AdsSdkManager.h"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "monetisation/AdsConfig.h"
#include "monetisation/AdsController.h"
#include "platform/core/Scene.h"
#include "platform/app/World.h"

namespace outpost {

void AdsSdkManager::OnCreate() {
    AdsSdkManagerState& s = world().AppState<AdsSdkManagerState>();
    if (s.isInitialized) {
        // The copy that a level restart loads again: the first one is still here.
        isDuplicate_ = true;
        object().SetActive(false);  // nothing of it runs, not even until the end of the frame
        scene().Destroy(&object());
        return;
    }
    s.isInitialized = true;
    object().SurviveReloads();
}

void AdsSdkManager::OnStart() {
    if (isDuplicate_ || !world().ads) return;
    AdsSdk& sdk = *world().ads;
    const AdsConfig& cfg = AdsConfig::Get(world());
    sdk.onSdkInitialized.Connect(Ref(this), [] {});
    sdk.SetSdkKey(cfg.sdkKey);
    sdk.SetUserId(world().device.AnalyticsUserId());
    // Nothing waits for the initialised notification: the SDK queues or fails early loads,
    // and a failure enters the retry cycle.
    sdk.InitializeSdk();
    InitializeRewardedAds();
    InitializeBannerAds();
}

float AdsSdkManager::RetryDelay(int failures) {
    return std::pow(2.0f, static_cast<float>(std::min(6, failures)));
}

void AdsSdkManager::InitializeRewardedAds() {
    AdsSdk& sdk = *world().ads;
    // Each listener is owned by this manager and ends with it.
    const Ref<AdsSdkManager> self(this);
    sdk.onRewardedAdLoaded.Connect(self, [this](const std::string&, const AdInfo&) { retryAttemptRewarded = 0; });
    sdk.onRewardedAdLoadFailed.Connect(self, [this](const std::string&, const AdError&) {
        retryAttemptRewarded++;
        Invoke([this] { LoadRewardedAd(); }, RetryDelay(retryAttemptRewarded));
    });
    sdk.onRewardedAdHidden.Connect(self, [this](const std::string&, const AdInfo&) { LoadRewardedAd(); });
    sdk.onRewardedAdDisplayFailed.Connect(self,
                                          [this](const std::string&, const AdError&, const AdInfo&) { LoadRewardedAd(); });
    LoadRewardedAd();
}

void AdsSdkManager::LoadRewardedAd() {
    if (world().ads) world().ads->LoadRewardedAd(AdsController::adUnitReward(world()));
}

void AdsSdkManager::InitializeBannerAds() {
    AdsSdk& sdk = *world().ads;
    const std::string& unit = AdsController::adUnitBanner(world());
    sdk.CreateBanner(unit, BannerPosition::BottomCenter);
    sdk.SetBannerExtraParameter(unit, "adaptive_banner", "false");
    sdk.SetBannerBackgroundColor(unit, Color{0, 0, 0, 1});
}

void AdsSdkManager::Reflect(Reflection<AdsSdkManager>& r) {
    r.Method("LoadRewardedAd", &AdsSdkManager::LoadRewardedAd);
}

void AdsSdkManager::DumpState(nlohmann::json& out) const { out["retryAttemptRewarded"] = retryAttemptRewarded; }

}  // namespace outpost
