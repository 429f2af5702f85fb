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
    sdk.onSdkInitialized.Add(kSdkInitialized, [] {});
    sdk.SetSdkKey(cfg.sdkKey);
    sdk.SetUserId(world().device.AnalyticsUserId());
    // Nothing waits for the initialised notification: the SDK queues or fails early loads,
    // and a failure enters the retry cycle.
    sdk.InitializeSdk();
    InitializeRewardedAds();
    InitializeBannerAds();
}

void AdsSdkManager::OnDestroy() {
    if (isDuplicate_ || !attached_ || !world().ads) return;
    AdsSdk& sdk = *world().ads;
    sdk.onRewardedAdLoaded.Remove(kLoaded);
    sdk.onRewardedAdLoadFailed.Remove(kLoadFailed);
    sdk.onRewardedAdHidden.Remove(kHidden);
    sdk.onRewardedAdDisplayFailed.Remove(kDisplayFailed);
}

float AdsSdkManager::RetryDelay(int failures) {
    return std::pow(2.0f, static_cast<float>(std::min(6, failures)));
}

void AdsSdkManager::InitializeRewardedAds() {
    AdsSdk& sdk = *world().ads;
    Ref<AdsSdkManager> self(this);
    sdk.onRewardedAdLoaded.Add(kLoaded, [self](const std::string&, const AdInfo&) {
        if (self) self->retryAttemptRewarded = 0;
    });
    sdk.onRewardedAdLoadFailed.Add(kLoadFailed, [self](const std::string&, const AdError&) {
        if (!self) return;
        self->retryAttemptRewarded++;
        self->Invoke([self] { if (self) self->LoadRewardedAd(); }, RetryDelay(self->retryAttemptRewarded));
    });
    sdk.onRewardedAdHidden.Add(kHidden, [self](const std::string&, const AdInfo&) {
        if (self) self->LoadRewardedAd();
    });
    sdk.onRewardedAdDisplayFailed.Add(kDisplayFailed, [self](const std::string&, const AdError&, const AdInfo&) {
        if (self) self->LoadRewardedAd();
    });
    attached_ = true;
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
