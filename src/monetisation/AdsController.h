#pragma once

#include <string>

#include "platform/core/Signal.h"

namespace outpost {

class World;

// The ad gateway's state: it belongs to the run of the app and outlives every level restart.
struct AdsControllerState {
    bool isShowAD = false;             // a rewarded advertisement is on screen
    std::string bannerADPlacement;     // of the latest banner request
    std::string rewardedADPlacement;   // of the latest rewarded request
    bool isGetReward = false;          // the latest rewarded request earned its reward
    bool isInteratWithReward = false;  // the first outcome of the latest show has been seen
    bool isGetInter = false;           // the latest interstitial request has completed

    // The gateway's listeners on the SDK, each connected at most once at a time.
    ScopedConnection bannerLoaded;
    ScopedConnection rewardedLoaded, rewardedLoadFailed, rewardedClicked, rewardedHidden, rewardedReward,
        rewardedDisplayFailed;
};

// The one gateway between the game's windows and the ad SDK. Windows pay with an
// advertisement through the claim convention: set their own claim flag, call ShowRewardAD,
// then poll CheckClaimReward with that flag each frame and grant when it answers true.
class AdsController {
public:
    static AdsControllerState& State(World& world);
    static bool IsShowAD(World& world) { return State(world).isShowAD; }

    // This build's ad units (configuration).
    static const std::string& adUnitReward(World& world);
    static const std::string& adUnitInter(World& world);
    static const std::string& adUnitBanner(World& world);

    static void ShowBannerAD(World& world, const std::string& placement);
    static void BannerAvailable(World& world);
    static void HideBanner(World& world);
    static void ShowRewardAD(World& world, const std::string& placement, bool insteadOfInt);
    // Interstitials are never displayed: the request completes at once and grants nothing.
    static void ShowInterstitial(World& world, const std::string& adPlacement, bool reward);
    static bool CheckClaimReward(World& world, bool isClaimReward);
    static bool CheckClaimInterReward(World& world, bool isClaimReward);
    // True while a claim may still be granted: an advertisement is on screen, or the latest
    // one earned its reward and the claim's poll has yet to see it.
    static bool IsRewardUnderWay(World& world) { return State(world).isShowAD || State(world).isGetReward; }

    // 1 when the device reports any network reachability, 0 when it reports none.
    static int Connection(World& world);

private:
    static void AttachRewardedHandlers(World& world);
};

}  // namespace outpost
