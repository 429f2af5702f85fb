#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "MonetisationFakes.h"
#include "TestWorld.h"
#include "monetisation/AdsConfig.h"
#include "monetisation/AdsSdkManager.h"
#include "platform/app/LocalAdScreens.h"
#include "platform/app/ScriptPlayer.h"
#include "platform/services/LocalAdNetwork.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"

namespace outpost::testing {
namespace {

const char* const kScene = R"({ "objects": [
  { "name": "AdsSdkManager", "components": [ { "type": "AdsSdkManager" } ] },
  { "name": "LevelController", "components": [ { "type": "WaveController" } ] },
  { "name": "Mine", "components": [ { "type": "ClaimWindowProbe", "placement": "leveling_buildings" } ] }
] })";

// The real local network behind the real start-up component and gateway; only analytics
// is recorded. Frames are 1/64 s so every timer lands on a frame.
class LocalAdNetworkTest : public ::testing::Test {
protected:
    // The probe types must be registered before the scene that names one is loaded, and the
    // network must be in place by then because the manager starts using it from there.
    void SetUp() override {
        world = MakeWorld();
        RegisterMonetisationProbes(*world);
        analytics = InstallRecordingAnalytics(*world);
        // Short fixed times give the tests a timeline to count on: ready at 0.5 s, and the first
        // rewarded advertisement loaded at 1.5 s.
        LocalAdNetworkSettings s;
        s.initSeconds = 0.5f;
        s.loadSeconds = 1;
        s.rewardedSeconds = 3;
        s.bannerLoadSeconds = 1;
        s.bannerRefreshSeconds = 0;
        auto n = MakeLocalAdNetwork(*world, s);
        net = n.get();
        world->ads = std::move(n);
        world->scene().LoadFromString(kScene);
        unit = AdsController::adUnitReward(*world);
    }
    // Adding 0.5 rounds to the nearest frame: 2.5 s is 160 frames, and 0.1 s becomes 6.
    void Run(double seconds) { Step(world->scene(), static_cast<int>(seconds * 64 + 0.5), 1.0f / 64); }
    void Script(const char* outcome) {
        // Goes through the registered script hook rather than calling the network, so the wiring
        // is tested too; at() throws if nobody registered a handler for "ad".
        world->AppState<ScriptHooks>().handlers.at("ad").Emit(nlohmann::json{{"ad", outcome}});
    }
    // Looked up on each use, because a reload rebuilds the level's objects and a kept pointer
    // would go stale.
    ClaimWindowProbe& Mine() { return *world->scene().Find("Mine")->GetComponent<ClaimWindowProbe>(); }
    bool ShowAD() { return AdsController::IsShowAD(*world); }

    std::unique_ptr<World> world;
    RecordingAnalytics* analytics = nullptr;
    LocalAdNetwork* net = nullptr;
    std::string unit;
};

TEST_F(LocalAdNetworkTest, ScriptedRewardIsGrantedOnceAndTheNextAdvertisementLoads) {
    Run(2);  // initialised at 0.5 s, loaded 1 s later
    ASSERT_TRUE(net->IsRewardedAdReady(unit));
    Script("reward");
    Mine().RequestReward();
    EXPECT_TRUE(ShowAD());
    ASSERT_NE(net->AdOverlay(), nullptr);
    Run(1);
    EXPECT_EQ(Mine().grants, 0) << "the reward comes at the end of the countdown";
    // 3.5 s in total, past the 3 s countdown; in this headless world the advertisement then closes
    // by itself.
    Run(2.5);
    EXPECT_EQ(Mine().grants, 1);
    EXPECT_FALSE(ShowAD());
    EXPECT_EQ(net->AdOverlay(), nullptr);
    Run(2);
    EXPECT_EQ(Mine().grants, 1);
    EXPECT_TRUE(net->IsRewardedAdReady(unit)) << "closing started the next load";
    const std::vector<std::string> rewarded = [&] {
        std::vector<std::string> out;
        for (auto& l : analytics->AdLines())
            if (l.find(" rewarded ") != std::string::npos) out.push_back(l);
        return out;
    }();
    // The comparison pins the reported order, in which the watch comes before the start.
    EXPECT_EQ(rewarded, (std::vector<std::string>{"video_ads_available rewarded leveling_buildings success",
                                                  "video_ads_watch rewarded leveling_buildings watched",
                                                  "video_ads_started rewarded leveling_buildings start"}));
}

TEST_F(LocalAdNetworkTest, CloseClickAndFailGrantNothing) {
    struct Case {
        const char* outcome;
        const char* watch;  // "" when nothing is watched
    };
    for (const Case c : {Case{"close", "canceled"}, Case{"click", "clicked"}, Case{"fail", ""}}) {
        SCOPED_TRACE(c.outcome);
        // Covers start-up in the first round and, in later rounds, the load that follows the
        // previous advertisement.
        Run(3);
        ASSERT_TRUE(net->IsRewardedAdReady(unit));
        analytics->Clear();
        Script(c.outcome);
        Mine().RequestReward();
        Run(5);
        EXPECT_EQ(Mine().grants, 0);
        EXPECT_FALSE(ShowAD());
        EXPECT_EQ(net->AdOverlay(), nullptr);
        bool sawWatch = false;
        for (auto& l : analytics->AdLines())
            if (l.rfind("video_ads_watch rewarded", 0) == 0) {
                sawWatch = true;
                EXPECT_EQ(l, std::string("video_ads_watch rewarded leveling_buildings ") + c.watch);
            }
        // An empty text begins with the terminating zero, so this expects no watch event for
        // "fail" and one for the other two outcomes.
        EXPECT_EQ(sawWatch, *c.watch != 0);
        // One probe serves all three rounds, so its claim flag is put back by hand before the
        // next.
        Mine().isClaimReward = false;
    }
}

TEST_F(LocalAdNetworkTest, TheAdvertisementIsAScreenOfUiOnTopThatRunsInUnscaledTime) {
    // The headless world from SetUp goes first. net is pointed at the new network below, but
    // analytics is not renewed, so this test must not use it.
    world = nullptr;  // a windowed run: the player closes the advertisement
    WorldOptions o;
    o.assetsDir = OUTPOST_ASSETS;
    o.headless = false;
    world = std::make_unique<World>(o);
    RegisterEngineTypes(*world);
    RegisterGameTypes(*world);
    RegisterMonetisationProbes(*world);
    LocalAdNetworkSettings s;
    s.rewardedSeconds = 3;
    auto n = MakeLocalAdNetwork(*world, s);
    net = n.get();
    world->ads = std::move(n);
    world->scene().LoadFromString(kScene);
    Run(3);
    world->scene().time.timeScale = 0;  // a paused game does not stop the advertisement
    Mine().RequestReward();
    SceneObject* ad = net->AdOverlay();
    ASSERT_NE(ad, nullptr);
    EXPECT_TRUE(ad->ActiveInHierarchy());
    EXPECT_GE(ad->GetComponent<Canvas>()->sortingOrder, 30000);
    ASSERT_NE(ad->Find("Creative"), nullptr);
    ASSERT_NE(ad->Find("Close"), nullptr);
    EXPECT_NE(ad->Find("Creative")->GetComponent<Button>(), nullptr);
    Run(1.0);
    // One of the three seconds has passed, although the game's time scale is 0.
    EXPECT_EQ(ad->Find("Countdown")->GetComponent<Text>()->text, "Reward in 2");
    // Clicked with 2 s still to run. The 2.5 s that follow go past the end of the countdown, so a
    // reward still due would have been granted by then.
    ad->Find("Creative")->GetComponent<Button>()->Click();
    Run(2.5);
    EXPECT_TRUE(ShowAD()) << "nobody closed it yet";
    EXPECT_EQ(Mine().grants, 0) << "the click came first";
    ad->Find("Close")->GetComponent<Button>()->Click();
    // Gives the close a few frames to take effect before the overlay is checked.
    Run(0.1);
    EXPECT_FALSE(ShowAD());
    EXPECT_EQ(net->AdOverlay(), nullptr);
}

TEST_F(LocalAdNetworkTest, AnOverlaySurvivesAReloadAndCloses) {
    Run(2);
    Mine().RequestReward();
    // Reloads while the advertisement is open, so the window that asked for it is rebuilt
    // underneath the overlay.
    world->scene().ReloadNow();
    ASSERT_NE(net->AdOverlay(), nullptr);
    // Given while an advertisement is open, the outcome applies to that one; other tests set it
    // beforehand and it waits for the next show.
    Script("close");
    Run(0.1);
    EXPECT_FALSE(ShowAD());
}

TEST_F(LocalAdNetworkTest, WindowsClosedWhileTheNetworkStillDeliversAreNeverCalled) {
    Scene& scene = world->scene();
    // Heard before the windows (they connect when they start): it closes one of them at once.
    const ScopedConnection closer = net->onRewardedAdHidden.Connect([&](const std::string&, const AdInfo&) {
        scene.DestroyImmediate(scene.Find("Barracks"));
    });
    for (const char* title : {"Shop", "Hospital", "Barracks"}) {
        SceneObject* o = scene.CreateObject(title);
        o->AddComponent<SdkListeningWindowProbe>()->title = title;
        scene.Activate(*o);
    }
    Run(0.25);  // the windows listen; the first load is still under way
    // One window is closed by deferred destruction and one at once, so both ways are covered
    // before the load arrives at 1.5 s.
    scene.Destroy(scene.Find("Shop"));
    scene.DestroyImmediate(scene.Find("Hospital"));
    Run(2);
    const auto& heard = world->AppState<HeardBySdkWindows>().heard;
    // heard refers to the world's live list, so the second comparison below would see anything the
    // extra notification adds.
    EXPECT_EQ(heard, std::vector<std::string>{"Barracks: loaded " + unit});

    // Outside the frame's hooks, where closing a window is not put off to the end of the
    // hook: an earlier listener of the same notification closes it.
    net->onRewardedAdHidden.Emit(unit, AdInfo{unit, "Local"});
    EXPECT_EQ(scene.Find("Barracks"), nullptr);
    EXPECT_EQ(heard, std::vector<std::string>{"Barracks: loaded " + unit})
        << "a window closed by an earlier listener of the same notification is not called";
}

TEST_F(LocalAdNetworkTest, NoFillEntersTheRetryCycleUntilALoadSucceeds) {
    world->scene().ReloadNow();  // irrelevant to the cycle: one manager keeps going
    // Set before the first load finishes at 1.5 s, so that load already comes back without an
    // advertisement.
    net->settings().fillRate = 0;
    Run(2);
    auto* manager = world->scene().FindFirst<AdsSdkManager>();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->retryAttemptRewarded, 1);
    Run(3);  // failed at 1.5 s, retried 2 s later, failed again at 4.5 s
    EXPECT_EQ(manager->retryAttemptRewarded, 2);
    net->settings().fillRate = 1;
    Run(5);  // the next try, 4 s after that, fills at 9.5 s
    // 10 s have now passed, half a second after the fill, and the success has put the counter back
    // to 0.
    EXPECT_EQ(manager->retryAttemptRewarded, 0);
    EXPECT_TRUE(net->IsRewardedAdReady(unit));
    // The advertisement that is already loaded is not affected; the failure is used up by the load
    // that starts when it closes.
    net->FailNextLoads(1);
    Mine().RequestReward();
    Script("close");
    Run(0.1);
    // The new load fails about 1 s after the close and its retry waits 2 s more, so at this point
    // exactly one failure has been counted.
    Run(2);
    EXPECT_EQ(manager->retryAttemptRewarded, 1) << "forced failure of the load after the show";
}

TEST_F(LocalAdNetworkTest, BannerIsABlackStripAtTheBottomReportedWhenLoaded) {
    Run(2);
    const std::string banner = AdsController::adUnitBanner(*world);
    EXPECT_TRUE(net->IsBannerVisible(banner)) << "the level asked for it, whatever the start order";
    EXPECT_EQ(net->BannerExtraParameter(banner, "adaptive_banner"), "false");
    SceneObject* strip = net->BannerObject(banner);
    ASSERT_NE(strip, nullptr);
    auto* rt = strip->GetComponent<RectTransform>();
    // Both vertical anchors at 0 hold the strip to the bottom edge.
    EXPECT_EQ(rt->anchorMin.y, 0);
    EXPECT_EQ(rt->anchorMax.y, 0);
    EXPECT_EQ(strip->GetComponent<Image>()->color, (Color{0, 0, 0, 1}));
    EXPECT_EQ(analytics->AdLines(), (std::vector<std::string>{"video_ads_available banner game success",
                                                              "video_ads_started banner game start",
                                                              "video_ads_watch banner game watched"}));
    // Hiding switches the strip off without destroying it, which is why the pointer may still be
    // read below.
    AdsController::HideBanner(*world);
    Run(0.1);
    EXPECT_FALSE(strip->ActiveSelf());
}

TEST_F(LocalAdNetworkTest, DebuggerListsUnitsAndNotificationsButNeverTheConfiguration) {
    Run(2);
    net->ShowMediationDebugger();
    Run(0.1);
    ASSERT_NE(net->DebuggerObject(), nullptr);
    const std::string text = net->DebuggerObject()->Find("Info")->GetComponent<Text>()->text;
    // The list shows a unit through Masked(). If that returned the identifier unchanged, this
    // search would still pass, but the one for the raw unit below would fail.
    EXPECT_NE(text.find("rewarded " + LocalAdNetwork::Masked(unit) + "  loaded"), std::string::npos) << text;
    EXPECT_NE(text.find("rewarded loaded"), std::string::npos);
    EXPECT_NE(text.find("banner loaded"), std::string::npos);
    EXPECT_EQ(text.find(unit), std::string::npos);
    EXPECT_EQ(text.find(AdsConfig::Get(*world).sdkKey), std::string::npos);
    EXPECT_EQ(text.find(AdsController::adUnitBanner(*world)), std::string::npos);
    net->DebuggerObject()->Find("Close")->GetComponent<Button>()->Click();
    Run(0.1);
    EXPECT_EQ(net->DebuggerObject(), nullptr);
}

// The network's logic stands without the app's screens: the same notifications in the same
// order, and nothing is put in the scene.
TEST(LocalAdNetworkWithoutScreens, ShowsRewardsAndHidesWithNothingOnScreen) {
    // This world supplies just the scene and its frames; the network under test is never installed
    // in it.
    auto world = MakeWorld();
    Scene& scene = world->scene();
    LocalAdNetworkSettings s;
    s.initSeconds = 0.25f;
    s.loadSeconds = 0.5f;
    s.rewardedSeconds = 1;
    // Constructed directly rather than through MakeLocalAdNetwork, so it has no screens to open,
    // and AdOverlay() stays null even while an advertisement is showing.
    LocalAdNetwork net(1, /*headless=*/false, s);
    std::vector<std::string> heard;
    net.onRewardedAdLoaded.Connect([&](const std::string&, const AdInfo&) { heard.push_back("loaded"); });
    net.onRewardedAdReceivedReward.Connect([&](const std::string&, const AdReward&, const AdInfo&) { heard.push_back("reward"); });
    net.onRewardedAdHidden.Connect([&](const std::string&, const AdInfo&) { heard.push_back("hidden"); });
    net.SetSdkKey("key");
    net.InitializeSdk();
    // Asked for before initialisation ends at 0.25 s. The load takes 0.5 s after that, so the
    // advertisement is ready at 0.75 s, within the first run of 1 s.
    net.LoadRewardedAd("unit");
    // Taken before anything is shown, so the final count reveals an object left in the scene.
    const size_t objects = scene.ObjectCount();
    auto run = [&](float seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 64 + 0.5f); ++i) {
            // Nobody else updates this network, so each frame of the scene is followed by an
            // explicit Update.
            scene.Frame(1.0f / 64);
            net.Update(scene);
        }
    };
    run(1);
    ASSERT_TRUE(net.IsRewardedAdReady("unit"));
    net.ShowRewardedAd("unit");
    EXPECT_TRUE(net.IsShowing());
    EXPECT_EQ(net.AdOverlay(), nullptr);
    run(1.5f);
    EXPECT_TRUE(net.IsShowing()) << "not headless: the player closes it";
    net.CloseAd();
    run(0.1f);
    net.ShowMediationDebugger();
    EXPECT_EQ(net.DebuggerObject(), nullptr);
    EXPECT_FALSE(net.IsShowing());
    // One "loaded" is right here: no manager is listening, so closing does not lead to another
    // load.
    EXPECT_EQ(heard, (std::vector<std::string>{"loaded", "reward", "hidden"}));
    EXPECT_EQ(scene.ObjectCount(), objects);
}

TEST_F(LocalAdNetworkTest, UnknownScriptOutcomeIsRefused) {
    // The return value tells a caller whether the word was recognised, so a misspelt outcome in a
    // script can be reported.
    EXPECT_FALSE(net->ScriptOutcome("maybe"));
    EXPECT_TRUE(net->ScriptOutcome("reward"));
}

}  // namespace
}  // namespace outpost::testing
