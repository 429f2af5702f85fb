#include "monetisation/AdsController.h"

#include "monetisation/AdsConfig.h"
#include "monetisation/AppEvents.h"
#include "platform/app/World.h"

namespace outpost {

namespace {
const char* const kRewarded = "rewarded";
const char* const kBanner = "banner";
}  // namespace

AdsControllerState& AdsController::State(World& world) { return world.AppState<AdsControllerState>(); }

const std::string& AdsController::adUnitReward(World& world) { return AdsConfig::Get(world).rewarded; }
const std::string& AdsController::adUnitInter(World& world) { return AdsConfig::Get(world).interstitial; }
const std::string& AdsController::adUnitBanner(World& world) { return AdsConfig::Get(world).banner; }

int AdsController::Connection(World& world) {
    return world.device.Reachability() == NetworkReachability::NotReachable ? 0 : 1;
}

void AdsController::ShowBannerAD(World& world, const std::string& placement) {
    AdsControllerState& s = State(world);
    s.bannerADPlacement = placement;
    if (world.ads) {
        world.ads->ShowBanner(adUnitBanner(world));
        // Once for the app's lifetime: every level load asks for the banner again, and each
        // banner load must be reported once, not once per restart.
        world.ads->onBannerAdLoaded.Add(kBannerLoaded, [&world](const std::string&, const AdInfo&) {
            AppEvents::AdsWatch(world, kBanner, State(world).bannerADPlacement, "watched", Connection(world));
        });
    }
    BannerAvailable(world);
    AppEvents::AdsStarted(world, kBanner, placement, "start", Connection(world));
}

void AdsController::BannerAvailable(World& world) {
    AppEvents::AdsAvailable(world, kBanner, State(world).bannerADPlacement, "success", Connection(world));
}

void AdsController::HideBanner(World& world) {
    if (world.ads) world.ads->HideBanner(adUnitBanner(world));
}

void AdsController::ShowRewardAD(World& world, const std::string& placement, bool insteadOfInt) {
    AdsControllerState& s = State(world);
    s.rewardedADPlacement = placement;
    s.isGetReward = false;  // an earlier reward, claimed or not, is forgotten here and only here
    const std::string& unit = adUnitReward(world);
    if (world.ads && world.ads->IsRewardedAdReady(unit)) {
        AppEvents::AdsAvailable(world, kRewarded, placement, "success", Connection(world));
        s.isShowAD = true;
        s.isInteratWithReward = false;
        AttachRewardedHandlers(world);
        world.ads->ShowRewardedAd(unit);
        return;
    }
    AppEvents::AdsAvailable(world, kRewarded, placement, "not_available", Connection(world));
    if (!insteadOfInt) ShowInterstitial(world, placement, true);
}

void AdsController::AttachRewardedHandlers(World& world) {
    AdsSdk& sdk = *world.ads;
    // Each handler leaves when it fires and is never attached twice, so each notification is
    // reported at most once. The loaded and load-failed ones answer the next load, which
    // the start-up component makes after the show.
    sdk.onRewardedAdLoaded.Add(kRewardedLoaded, [&world](const std::string&, const AdInfo&) {
        world.ads->onRewardedAdLoaded.Remove(kRewardedLoaded);
        AppEvents::AdsStarted(world, kRewarded, State(world).rewardedADPlacement, "start", Connection(world));
    });
    sdk.onRewardedAdLoadFailed.Add(kRewardedLoadFailed, [&world](const std::string&, const AdError&) {
        world.ads->onRewardedAdLoadFailed.Remove(kRewardedLoadFailed);
        State(world).isShowAD = false;
        AppEvents::AdsStarted(world, kRewarded, State(world).rewardedADPlacement, "cancel", Connection(world));
    });
    sdk.onRewardedAdClicked.Add(kRewardedClicked, [&world](const std::string&, const AdInfo&) {
        world.ads->onRewardedAdClicked.Remove(kRewardedClicked);
        AdsControllerState& s = State(world);
        if (s.isInteratWithReward) return;
        s.isInteratWithReward = true;
        AppEvents::AdsWatch(world, kRewarded, s.rewardedADPlacement, "clicked", Connection(world));
    });
    sdk.onRewardedAdHidden.Add(kRewardedHidden, [&world](const std::string&, const AdInfo&) {
        world.ads->onRewardedAdHidden.Remove(kRewardedHidden);
        AdsControllerState& s = State(world);
        s.isShowAD = false;
        if (s.isInteratWithReward) return;
        s.isInteratWithReward = true;
        AppEvents::AdsWatch(world, kRewarded, s.rewardedADPlacement, "canceled", Connection(world));
    });
    sdk.onRewardedAdReceivedReward.Add(kRewardedReward, [&world](const std::string&, const AdReward&, const AdInfo&) {
        world.ads->onRewardedAdReceivedReward.Remove(kRewardedReward);
        AdsControllerState& s = State(world);
        if (s.isInteratWithReward) return;
        s.isGetReward = true;
        s.isInteratWithReward = true;
        AppEvents::AdsWatch(world, kRewarded, s.rewardedADPlacement, "watched", Connection(world));
    });
    // An advertisement that never reached the screen is not on it: without this the flag
    // would stay set and backgrounding the app would never pause the game again.
    sdk.onRewardedAdDisplayFailed.Add(kRewardedDisplayFailed, [&world](const std::string&, const AdError&, const AdInfo&) {
        world.ads->onRewardedAdDisplayFailed.Remove(kRewardedDisplayFailed);
        State(world).isShowAD = false;
    });
}

void AdsController::ShowInterstitial(World& world, const std::string& /*adPlacement*/, bool /*reward*/) {
    State(world).isGetInter = true;
}

bool AdsController::CheckClaimReward(World& world, bool isClaimReward) {
    return isClaimReward && State(world).isGetReward;
}

bool AdsController::CheckClaimInterReward(World& world, bool isClaimReward) {
    return isClaimReward && State(world).isGetInter;
}

}  // namespace outpost
