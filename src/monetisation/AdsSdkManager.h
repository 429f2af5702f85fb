#pragma once

#include "platform/core/Component.h"
#include "platform/scene/Reflection.h"

namespace outpost {

struct AdsSdkManagerState {
    bool isInitialized = false;  // a manager has been set up in this run of the app
};

// Starts the ad SDK once per run of the app, creates the banner and keeps one rewarded
// advertisement loaded, retrying failed loads after 2, 4, 8 ... 64 seconds. Its object
// survives level restarts; the copy a reload brings removes itself. Place it on a root
// object of the scene.
class AdsSdkManager : public Component {
public:
    int retryAttemptRewarded = 0;

    void OnCreate() override;
    void OnStart() override;

    void InitializeRewardedAds();
    void LoadRewardedAd();
    void InitializeBannerAds();

    // Seconds before the next load after `failures` failed loads in a row.
    static float RetryDelay(int failures);
    bool IsDuplicate() const { return isDuplicate_; }

    static void Reflect(Reflection<AdsSdkManager>& r);
    void DumpState(nlohmann::json& out) const override;

private:
    bool isDuplicate_ = false;
};

}  // namespace outpost
