#include "monetisation/AdsController.h"

#include "monetisation/AdsConfig.h"
#include "monetisation/AppEvents.h"
#include "platform/app/World.h"

namespace outpost {

namespace {
const char* const kRewarded = "rewarded";
const char* const kBanner = "banner";

// Connects `listener` unless `held` is still connected; it disconnects itself before it runs,
// so it answers one notification.
template <class... Args, class F>
void ConnectOnce(ScopedConnection& held, Signal<Args...>& signal, F listener) {
    if (held.Connected()) return;
    held = signal.Connect([&held, listener = std::move(listener)](Args... args) {
        held.Disconnect();
        listener(args...);
    });
}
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
        if (!s.bannerLoaded.Connected())
            s.bannerLoaded = world.ads->onBannerAdLoaded.Connect([&world](const std::string&, const AdInfo&) {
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
    AdsControllerState& st = State(world);
    // Each handler leaves when it fires and is never attached twice, so each notification is
    // reported at most once. The loaded and load-failed ones answer the next load, which
    // the start-up component makes after the show.
    ConnectOnce(st.rewardedLoaded, sdk.onRewardedAdLoaded, [&world](const std::string&, const AdInfo&) {
        AppEvents::AdsStarted(world, kRewarded, State(world).rewardedADPlacement, "start", Connection(world));
    });
    ConnectOnce(st.rewardedLoadFailed, sdk.onRewardedAdLoadFailed, [&world](const std::string&, const AdError&) {
        State(world).isShowAD = false;
        AppEvents::AdsStarted(world, kRewarded, State(world).rewardedADPlacement, "cancel", Connection(world));
    });
    ConnectOnce(st.rewardedClicked, sdk.onRewardedAdClicked, [&world](const std::string&, const AdInfo&) {
        AdsControllerState& s = State(world);
        if (s.isInteratWithReward) return;
        s.isInteratWithReward = true;
        AppEvents::AdsWatch(world, kRewarded, s.rewardedADPlacement, "clicked", Connection(world));
    });
    ConnectOnce(st.rewardedHidden, sdk.onRewardedAdHidden, [&world](const std::string&, const AdInfo&) {
        AdsControllerState& s = State(world);
        s.isShowAD = false;
        if (s.isInteratWithReward) return;
        s.isInteratWithReward = true;
        AppEvents::AdsWatch(world, kRewarded, s.rewardedADPlacement, "canceled", Connection(world));
    });
    ConnectOnce(st.rewardedReward, sdk.onRewardedAdReceivedReward,
                [&world](const std::string&, const AdReward&, const AdInfo&) {
                    AdsControllerState& s = State(world);
                    if (s.isInteratWithReward) return;
                    s.isGetReward = true;
                    s.isInteratWithReward = true;
                    AppEvents::AdsWatch(world, kRewarded, s.rewardedADPlacement, "watched", Connection(world));
                });
    // An advertisement that never reached the screen is not on it: without this the flag
    // would stay set and backgrounding the app would never pause the game again.
    ConnectOnce(st.rewardedDisplayFailed, sdk.onRewardedAdDisplayFailed,
                [&world](const std::string&, const AdError&, const AdInfo&) { State(world).isShowAD = false; });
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
