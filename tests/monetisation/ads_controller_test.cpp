/*
 * Plays the SDK's side against AdsController and checks the claims, flags and ad events that
 * result. Two windows, Mine and Hospital, share one gateway state kept by the world, so what one
 * of them asks for can affect the other. A test makes a request through a window, fires the SDK's
 * answers by hand and steps frames to let the windows poll. The gateway changes as soon as a
 * request or an answer arrives, while grants and closings wait for a poll.
 */
#include <gtest/gtest.h>

#include "MonetisationFakes.h"
#include "TestWorld.h"
#include "monetisation/AdsConfig.h"

namespace outpost::testing {
namespace {

const char* const kScene = R"({ "objects": [
  { "name": "Mine", "components": [ { "type": "ClaimWindowProbe", "placement": "leveling_buildings" } ] },
  { "name": "Hospital", "components": [ { "type": "ClaimWindowProbe", "placement": "increase_hp" } ] }
] })";

class AdsControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = MakeWorld();
        RegisterMonetisationProbes(*world);
        analytics = InstallRecordingAnalytics(*world);
        auto s = std::make_unique<ScriptedAdsSdk>();
        sdk = s.get();
        // Replaced before the scene loads, so that whatever start-up code connects or calls
        // reaches the scripted SDK. The raw pointer was taken first because the move empties s.
        world->ads = std::move(s);
        world->scene().LoadFromString(kScene);
        unit = AdsController::adUnitReward(*world);
    }
    // Looks the window up each time. A reload builds new windows, so a reference from before it
    // must not be used afterwards.
    ClaimWindowProbe& Window(const char* name) {
        return *world->scene().Find(name)->GetComponent<ClaimWindowProbe>();
    }
    AdsControllerState& State() { return AdsController::State(*world); }
    void Frame() { Step(world->scene(), 1); }

    std::unique_ptr<World> world;
    RecordingAnalytics* analytics = nullptr;
    ScriptedAdsSdk* sdk = nullptr;
    std::string unit;
};

TEST_F(AdsControllerTest, ConfiguredUnitsHaveTheirFormats) {
    EXPECT_TRUE(AdsConfig::IsAdUnitId(AdsController::adUnitReward(*world)));
    EXPECT_TRUE(AdsConfig::IsAdUnitId(AdsController::adUnitInter(*world)));
    EXPECT_TRUE(AdsConfig::IsAdUnitId(AdsController::adUnitBanner(*world)));
    EXPECT_TRUE(AdsConfig::IsSdkKey(AdsConfig::Get(*world).sdkKey));
    // Without strings that must fail, checks that accept everything would pass too.
    EXPECT_FALSE(AdsConfig::IsAdUnitId("0123456789ABCDEF"));
    EXPECT_FALSE(AdsConfig::IsSdkKey(std::string(85, 'a')));
}

// The claim convention, as sequences of what the SDK reports after a show.
struct ClaimCase {
    const char* what;
    std::vector<const char*> sdk;  // reward, click, close
    int grants;
    std::string watchResult;  // the one "video_ads_watch" reported
};

TEST_F(AdsControllerTest, ClaimConventionOverSdkOutcomes) {
    // Whichever of reward and click comes first decides. A click first gives no grant and
    // "clicked", even though a reward follows; a reward first gives one grant and "watched",
    // whatever follows. A close with neither is "canceled".
    const std::vector<ClaimCase> cases = {
        {"reward then close", {"reward", "close"}, 1, "watched"},
        {"close without reward", {"close"}, 0, "canceled"},
        {"click then reward then close", {"click", "reward", "close"}, 0, "clicked"},
        {"reward, a late click, close", {"reward", "click", "close"}, 1, "watched"},
    };
    for (const ClaimCase& c : cases) {
        SCOPED_TRACE(c.what);
        ClaimWindowProbe& mine = Window("Mine");
        // The same window serves all the rows, so its count and an unpaid claim left by the row
        // before have to be cleared.
        mine.grants = 0;
        mine.isClaimReward = false;
        analytics->Clear();
        mine.RequestReward();
        EXPECT_TRUE(State().isShowAD);
        EXPECT_EQ(State().rewardedADPlacement, "leveling_buildings");
        EXPECT_EQ(sdk->calls.back(), "ShowRewardedAd " + unit);
        for (const char* s : c.sdk) {
            if (std::string(s) == "reward") sdk->Reward(unit);
            if (std::string(s) == "click") sdk->Clicked(unit);
            if (std::string(s) == "close") sdk->Hidden(unit);
            // A poll after each answer, so a grant may come before the close, as it can in the
            // game.
            Frame();
        }
        // Five more polls would reveal a second grant.
        Step(world->scene(), 5);
        EXPECT_FALSE(State().isShowAD);
        EXPECT_EQ(mine.grants, c.grants);
        // a grant happens once although the gateway still says rewarded
        EXPECT_EQ(mine.isClaimReward, c.grants == 0) << "an unpaid claim stays set until the window closes";
        EXPECT_EQ(analytics->AdLines(),
                  (std::vector<std::string>{"video_ads_available rewarded leveling_buildings success",
                                            "video_ads_watch rewarded leveling_buildings " + c.watchResult}));
        // the next load after the show reports the start, once
        sdk->Loaded(unit);
        sdk->Loaded(unit);
        EXPECT_EQ(analytics->AdLines().back(), "video_ads_started rewarded leveling_buildings start");
        // Two lines from the show and one for the start; the second load adds none.
        EXPECT_EQ(analytics->AdLines().size(), 3u);
    }
}

TEST_F(AdsControllerTest, NotAvailableFallsBackToAnInterstitialAndGrantsNothing) {
    sdk->ready = false;
    ClaimWindowProbe& mine = Window("Mine");
    mine.RequestReward();
    Step(world->scene(), 3);
    EXPECT_FALSE(State().isShowAD);
    // The interstitial that replaces the rewarded advertisement has completed already, yet it
    // counts as no reward, so the claim below stays pending.
    EXPECT_TRUE(State().isGetInter);
    EXPECT_EQ(mine.grants, 0);
    EXPECT_TRUE(mine.isClaimReward);
    EXPECT_TRUE(mine.isOpen) << "the fallback interstitial is not the window's own closing";
    EXPECT_EQ(sdk->Count("ShowRewardedAd"), 0u);
    EXPECT_EQ(analytics->AdLines(),
              std::vector<std::string>{"video_ads_available rewarded leveling_buildings not_available"});
}

TEST_F(AdsControllerTest, OneWatchedAdvertisementSatisfiesTwoPendingClaims) {
    sdk->ready = false;
    Window("Mine").RequestReward();  // left pending by an unavailable advertisement
    // Readiness is asked at the time of each request, so the switch affects Hospital's request but
    // not the one Mine has already made.
    sdk->ready = true;
    Window("Hospital").RequestReward();
    sdk->Reward(unit);
    sdk->Hidden(unit);
    Step(world->scene(), 3);
    // The gateway holds one reward flag for all placements and a grant does not clear it, so each
    // window with a pending claim is paid from the same advertisement.
    EXPECT_EQ(Window("Mine").grants, 1);
    EXPECT_EQ(Window("Hospital").grants, 1);
}

TEST_F(AdsControllerTest, ASecondRequestForgetsTheFirstReward) {
    Window("Mine").RequestReward();
    sdk->Reward(unit);
    sdk->Hidden(unit);
    EXPECT_TRUE(State().isGetReward);
    // No frame has run since the reward, so Mine has not been paid. Dropping its claim here leaves
    // the reward unclaimed when the next request comes.
    Window("Mine").isClaimReward = false;  // nobody claimed it
    sdk->ready = false;
    Window("Hospital").RequestReward();
    // The request clears the old reward even though it finds no advertisement to show. Otherwise
    // Hospital would be paid at its first poll for what Mine's viewer watched.
    EXPECT_FALSE(State().isGetReward);
    Step(world->scene(), 3);
    EXPECT_EQ(Window("Hospital").grants, 0);
}

TEST_F(AdsControllerTest, ClosingIsDeferredToTheWindowsNextPoll) {
    ClaimWindowProbe& mine = Window("Mine");
    mine.CloseWindow();
    EXPECT_TRUE(State().isGetInter) << "the interstitial completes at once";
    EXPECT_TRUE(mine.isOpen);
    Frame();
    EXPECT_FALSE(mine.isOpen);
    EXPECT_TRUE(analytics->AdLines().empty()) << "an interstitial reports nothing";
}

TEST_F(AdsControllerTest, LoadFailureAfterAShowClearsTheFlagAndReportsCancel) {
    Window("Mine").RequestReward();
    // No close arrives in this sequence, so the failed load has to clear the flag on its own. It
    // is reported under the same event as a successful load, with "cancel" in place of "start".
    sdk->LoadFailed(unit);
    EXPECT_FALSE(State().isShowAD);
    EXPECT_EQ(analytics->AdLines().back(), "video_ads_started rewarded leveling_buildings cancel");
}

TEST_F(AdsControllerTest, DisplayFailureDoesNotLeaveTheAdvertisementMarkedOnScreen) {
    Window("Mine").RequestReward();
    sdk->DisplayFailed(unit);
    // Checked with no close fired: the failure alone must end the show, or the gateway would go on
    // reporting an advertisement on screen.
    EXPECT_FALSE(State().isShowAD);
    EXPECT_EQ(Window("Mine").grants, 0);
}

TEST_F(AdsControllerTest, HandlersAreAttachedAtMostOnceAcrossShowsAndReloads) {
    for (int i = 0; i < 4; ++i) {
        Window("Mine").RequestReward();  // shows whose outcomes never arrive
        // The windows are rebuilt but the SDK and its handlers stay. Without a guard, four
        // unanswered shows would leave four handlers on each signal.
        world->scene().ReloadNow();
    }
    EXPECT_EQ(sdk->onRewardedAdClicked.Count(), 1u);
    EXPECT_EQ(sdk->onRewardedAdHidden.Count(), 1u);
    EXPECT_EQ(sdk->onRewardedAdReceivedReward.Count(), 1u);
    analytics->Clear();
    sdk->Clicked(unit);
    // The first click has removed its handler, so this one reports nothing.
    sdk->Clicked(unit);
    EXPECT_EQ(analytics->AdLines(),
              std::vector<std::string>{"video_ads_watch rewarded leveling_buildings clicked"});
    EXPECT_EQ(sdk->onRewardedAdClicked.Count(), 0u) << "a handler leaves when it fires";
}

TEST_F(AdsControllerTest, BannerIsReportedOncePerLoadHoweverOftenTheLevelRestarts) {
    for (int i = 0; i < 5; ++i) {
        AdsController::ShowBannerAD(*world, "game");
        world->scene().ReloadNow();
    }
    // Unlike the show command, which goes out each of the five times, the handler is attached
    // once. With five of them a single load would be reported five times.
    EXPECT_EQ(sdk->onBannerAdLoaded.Count(), 1u);
    EXPECT_EQ(sdk->Count("ShowBanner " + AdsController::adUnitBanner(*world)), 5u);
    analytics->Clear();
    sdk->BannerLoaded(AdsController::adUnitBanner(*world));
    // The banner handler stays after it fires, so a second load gives a second line, where a
    // rewarded handler would be gone.
    sdk->BannerLoaded(AdsController::adUnitBanner(*world));
    EXPECT_EQ(analytics->AdLines(), (std::vector<std::string>{"video_ads_watch banner game watched",
                                                              "video_ads_watch banner game watched"}));
}

TEST_F(AdsControllerTest, BannerRequestReportsAvailableThenStartedWithTheConnection) {
    // Set before the request because the events carry the connection at the time they are
    // reported: 0 when unreachable, and 1 over carrier data as checked at the end.
    world->device.SetReachability(NetworkReachability::NotReachable);
    AdsController::ShowBannerAD(*world, "game");
    // An assertion that stops the test, so the loop below cannot run over an empty list and pass.
    ASSERT_EQ(analytics->AdLines(), (std::vector<std::string>{"video_ads_available banner game success",
                                                              "video_ads_started banner game start"}));
    for (const auto& e : analytics->Events()) EXPECT_EQ(*e.params.Find("connection"), AnalyticsValue(0));
    world->device.SetReachability(NetworkReachability::ReachableViaCarrierDataNetwork);
    EXPECT_EQ(AdsController::Connection(*world), 1);
}

TEST_F(AdsControllerTest, GatewayStateSurvivesReloadsAndStartsFreshInANewWorld) {
    Window("Mine").RequestReward();
    sdk->Reward(unit);
    world->scene().ReloadNow();
    EXPECT_TRUE(State().isGetReward);
    // No close was fired, so the show still counts as on screen after the reload.
    EXPECT_TRUE(State().isShowAD);
    // A second world alive at the same time has to begin with clear flags, which state shared by
    // the whole process would not give.
    auto other = MakeWorld();
    EXPECT_FALSE(AdsController::State(*other).isShowAD);
    EXPECT_FALSE(AdsController::State(*other).isGetReward);
}

TEST_F(AdsControllerTest, LevelStartUpAsksForTheGameBanner) {
    // Replaces the two windows with a bare WaveController. No frame is run, so the request for the
    // banner comes from the load itself.
    world->scene().LoadFromString(
        R"({ "objects": [ { "name": "LevelController", "components": [ { "type": "WaveController" } ] } ] })");
    EXPECT_EQ(sdk->Count("ShowBanner"), 1u);
    EXPECT_EQ(State().bannerADPlacement, "game");
}

}  // namespace
}  // namespace outpost::testing
