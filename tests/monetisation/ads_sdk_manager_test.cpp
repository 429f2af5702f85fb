/*
 * Drives the advertisement start-up component against a scripted SDK that records each call and
 * lets a test raise the SDK's notifications by hand. The fixture puts that SDK and the recording
 * analytics into the world before loading the scene, so the calls made at start-up are already
 * captured. Tests then raise a failure, success or close, step frames and count the load requests
 * that follow.
 */
#include <gtest/gtest.h>

#include "MonetisationFakes.h"
#include "TestWorld.h"
#include "monetisation/AdsSdkManager.h"

namespace outpost::testing {
namespace {

const char* const kScene = R"({ "objects": [
  { "name": "AdsSdkManager", "components": [ { "type": "AdsSdkManager" } ] },
  { "name": "Level" }
] })";

class AdsSdkManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = MakeWorld();
        auto s = std::make_unique<ScriptedAdsSdk>();
        // The raw pointer is taken before the move; the world owns the SDK from then on.
        sdk = s.get();
        world->ads = std::move(s);
        InstallRecordingAnalytics(*world);
        world->scene().LoadFromString(kScene);
        unit = AdsController::adUnitReward(*world);
        banner = AdsController::adUnitBanner(*world);
    }
    std::vector<AdsSdkManager*> Managers() { return world->scene().FindAll<AdsSdkManager>(true); }
    // Seconds from now until the next rewarded load is asked for (frames of 1/64 s, exact in binary).
    double SecondsToNextLoad() {
        // A 2 s delay shows up on frame 128, and 128 / 64.0 is exactly 2, so callers can compare
        // doubles for equality. The search gives up just short of 100 s, well past the longest
        // expected delay of 64 s, and returns -1.
        const size_t before = sdk->Count("LoadRewardedAd");
        for (int i = 1; i < 64 * 100; ++i) {
            Step(world->scene(), 1, 1.0f / 64);
            if (sdk->Count("LoadRewardedAd") > before) return i / 64.0;
        }
        return -1;
    }

    std::unique_ptr<World> world;
    ScriptedAdsSdk* sdk = nullptr;
    std::string unit, banner;
};

TEST_F(AdsSdkManagerTest, StartsTheSdkInOrderWithoutWaitingForIt) {
    // The test has raised no SDK notification yet, so finding the load and banner calls here shows
    // they do not wait for one.
    const std::vector<std::string> expected = {
        "SetSdkKey 86",
        "SetUserId set",
        "InitializeSdk",
        "LoadRewardedAd " + unit,
        "CreateBanner " + banner + " bottom",
        "SetBannerExtraParameter " + banner + " adaptive_banner=false",
        "SetBannerBackgroundColor " + banner + " black",
    };
    EXPECT_EQ(sdk->calls, expected);
    EXPECT_EQ(sdk->onSdkInitialized.Count(), 1u);
    EXPECT_EQ(sdk->Count("SetHasUserConsent"), 0u) << "consent belongs to the privacy window";
}

TEST_F(AdsSdkManagerTest, ALevelRestartKeepsTheOneManagerAndStartsNothingAgain) {
    AdsSdkManager* first = Managers().at(0);
    for (int i = 0; i < 3; ++i) {
        world->scene().RequestReload();
        Step(world->scene(), 2);
    }
    ASSERT_EQ(Managers().size(), 1u);
    EXPECT_EQ(Managers()[0], first);
    EXPECT_EQ(world->scene().Find("AdsSdkManager")->GetComponent<AdsSdkManager>(), first);
    EXPECT_EQ(sdk->Count("InitializeSdk"), 1u);
    EXPECT_EQ(sdk->Count("LoadRewardedAd"), 1u);
    EXPECT_EQ(sdk->Count("CreateBanner"), 1u);
    // A second subscription would answer one failed load with two retries.
    EXPECT_EQ(sdk->onRewardedAdLoadFailed.Count(), 1u);
    EXPECT_EQ(sdk->onRewardedAdHidden.Count(), 1u);
    EXPECT_NE(world->scene().Find("Level"), nullptr) << "the rest of the level did reload";
}

TEST_F(AdsSdkManagerTest, FailedLoadsRetryAfterGrowingDelaysAndASuccessResetsThem) {
    std::vector<double> delays;
    for (int i = 0; i < 7; ++i) {
        sdk->LoadFailed(unit);
        delays.push_back(SecondsToNextLoad());
    }
    // The delay doubles with each failure in a row and stops growing at the sixth, so the seventh
    // waits 64 s again.
    EXPECT_EQ(delays, (std::vector<double>{2, 4, 8, 16, 32, 64, 64}));
    sdk->Loaded(unit);
    EXPECT_EQ(Managers()[0]->retryAttemptRewarded, 0);
    sdk->LoadFailed(unit);
    EXPECT_DOUBLE_EQ(SecondsToNextLoad(), 2);
}

TEST_F(AdsSdkManagerTest, ClosingOrAFailedDisplayLoadsTheNextAdvertisementAtOnce) {
    sdk->Hidden(unit);
    // One load from start-up plus one for the close; no frame is stepped, so a delayed request
    // would not be counted.
    EXPECT_EQ(sdk->Count("LoadRewardedAd"), 2u);
    sdk->DisplayFailed(unit);
    EXPECT_EQ(sdk->Count("LoadRewardedAd"), 3u);
}

TEST_F(AdsSdkManagerTest, RetryDelayTable) {
    EXPECT_FLOAT_EQ(AdsSdkManager::RetryDelay(1), 2);
    EXPECT_FLOAT_EQ(AdsSdkManager::RetryDelay(6), 64);
    // Far past the cap, where plain doubling would give 2^40 seconds.
    EXPECT_FLOAT_EQ(AdsSdkManager::RetryDelay(40), 64);
}

}  // namespace
}  // namespace outpost::testing
