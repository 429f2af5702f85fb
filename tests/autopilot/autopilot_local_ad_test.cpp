#include <gtest/gtest.h>

#include "TestWorld.h"
#include "autopilot/Autopilot.h"
#include "monetisation/AdsController.h"
#include "monetisation/MonetisationFakes.h"
#include "platform/app/LocalAdScreens.h"
#include "platform/services/LocalAdNetwork.h"

namespace outpost::testing {
namespace {

// A window that asks for a rewarded advertisement, in a windowed run: the local network's own
// screen comes up and nothing ends it but its close button, as on a phone.
const char* const kScene = R"({ "objects": [
  { "name": "AdsSdkManager", "components": [ { "type": "AdsSdkManager" } ] },
  { "name": "LevelController", "components": [ { "type": "WaveController" } ] },
  { "name": "Mine", "components": [ { "type": "ClaimWindowProbe", "placement": "leveling_buildings" } ] }
] })";

struct Watched {
    bool closed = false;  // the advertisement's screen went
    int grants = 0;       // rewards the window received
    double closedAt = 0;  // seconds after the advertisement came up
};

Watched WatchOneAdvertisement(uint64_t seed) {
    WorldOptions o;
    o.assetsDir = OUTPOST_ASSETS;
    o.headless = false;
    World world(o);
    RegisterEngineTypes(world);
    RegisterGameTypes(world);
    RegisterMonetisationProbes(world);
    LocalAdNetworkSettings s;
    s.rewardedSeconds = 3;
    auto network = MakeLocalAdNetwork(world, s);
    LocalAdNetwork* net = network.get();
    world.ads = std::move(network);
    Scene& scene = world.scene();
    scene.LoadFromString(kScene);
    Step(scene, 3 * 64, 1.0f / 64);  // initialised and loaded
    auto& window = *scene.Find("Mine")->GetComponent<ClaimWindowProbe>();
    window.RequestReward();
    EXPECT_NE(net->AdOverlay(), nullptr);

    AutopilotOptions options;
    options.seed = seed;
    Autopilot pilot(options);
    Watched w;
    double t = 0;
    for (int frame = 0; frame < 20 * 64 && !w.closed; ++frame) {
        pilot.BeforeFrame(world, t);
        scene.Frame(1.0f / 64);
        t += 1.0 / 64;
        w.closed = !net->IsShowing();
        w.closedAt = t;
    }
    w.grants = window.grants;
    return w;
}

// The autopilot watches most advertisements to their reward and closes the others at once; in
// either case the advertisement goes, and a watched one only after its countdown says the
// reward is earned, with the reward delivered.
TEST(AutopilotLocalAd, IsWatchedToItsRewardAndClosedOrClosedAtOnce) {
    int watched = 0, closedAtOnce = 0;
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const Watched w = WatchOneAdvertisement(seed);
        ASSERT_TRUE(w.closed) << "the advertisement was left on the screen";
        if (w.grants == 1) {
            ++watched;
            EXPECT_GE(w.closedAt, 3.0) << "closed before its countdown ended";
            EXPECT_LT(w.closedAt, 6.0) << "left up long after the reward";
        } else {
            EXPECT_EQ(w.grants, 0);
            ++closedAtOnce;
            EXPECT_LT(w.closedAt, 3.0);
        }
    }
    EXPECT_GE(watched, 1);
    EXPECT_GE(closedAtOnce, 1);
}

}  // namespace
}  // namespace outpost::testing
