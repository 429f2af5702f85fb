/*
 * Exercises the device services in headless mode: which addresses may be opened, how an analytics
 * id persists in a folder, how an environment variable picks the reachability, and how quit
 * requests and haptic impacts are recorded. A bare Device is given its folder by Configure before
 * it is asked for anything, while the last test takes device and haptics from a ready-made World.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "../TestWorld.h"
#include "platform/services/Device.h"
#include "platform/services/Haptics.h"

namespace outpost::testing {
namespace {

TEST(DeviceTest, OnlyWebAddressesAreOpened) {
    struct Case {
        const char* url;
        bool opened;
    } cases[] = {
        {"https://play.google.com/store/apps/details?id=com.example.outpost", true},
        {"http://example.com/privacy", true},
        {"HTTPS://EXAMPLE.COM", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"https://", false},
        {"https://example.com/a b", false},
        {"https://example.com/\";rm -rf ~", false},
        {"", false},
    };
    Device device;
    device.Configure({}, /*headless=*/true);
    // Counts the rows that should pass, three here, so the recorded list also shows that a refused
    // address leaves no entry.
    size_t opened = 0;
    for (const Case& c : cases) {
        EXPECT_EQ(device.OpenURL(c.url), c.opened) << c.url;
        if (c.opened) ++opened;
    }
    EXPECT_EQ(device.OpenedUrls().size(), opened);
}

TEST(DeviceTest, AnalyticsUserIdIsMadeOnceAndKeptInTheUserDataFolder) {
    TempDir dir;
    std::string first;
    {
        Device device;
        device.Configure(dir.path(), true);
        first = device.AnalyticsUserId();
        EXPECT_EQ(first.size(), 36u);
        // Eight digits, a dash, four digits and a dash come first, so index 14 holds the version
        // digit.
        EXPECT_EQ(first[14], '4');  // a version-4 UUID
        EXPECT_EQ(device.AnalyticsUserId(), first);
    }
    // This Device shares nothing with the first but the folder, so an equal id must have come from
    // there.
    Device again;
    again.Configure(dir.path(), true);
    EXPECT_EQ(again.AnalyticsUserId(), first);
    Device elsewhere;
    TempDir other;
    elsewhere.Configure(other.path(), true);
    EXPECT_NE(elsewhere.AnalyticsUserId(), first);
}

TEST(DeviceTest, ReachabilityComesFromTheEnvironmentAndDefaultsToLocalNetwork) {
    struct Case {
        const char* env;
        NetworkReachability value;
    } cases[] = {
        {nullptr, NetworkReachability::ReachableViaLocalAreaNetwork},
        {"none", NetworkReachability::NotReachable},
        {"carrier", NetworkReachability::ReachableViaCarrierDataNetwork},
        {"local", NetworkReachability::ReachableViaLocalAreaNetwork},
        {"bogus", NetworkReachability::ReachableViaLocalAreaNetwork},
    };
    for (const Case& c : cases) {
        // The environment belongs to the whole process, so the variable is also cleared for the
        // unset row, in case the shell passed one in.
        if (c.env)
            setenv("OUTPOST_NETWORK", c.env, 1);
        else
            unsetenv("OUTPOST_NETWORK");
        Device d;
        d.Configure({}, true);
        EXPECT_EQ(d.Reachability(), c.value) << (c.env ? c.env : "(unset)");
    }
    unsetenv("OUTPOST_NETWORK");
}

TEST(DeviceTest, QuitIsAskedOfTheShellAndImpactsAreRecorded) {
    auto world = MakeWorld();
    EXPECT_FALSE(world->device.QuitRequested());
    world->device.Quit();
    EXPECT_TRUE(world->device.QuitRequested());
    world->haptics.LightImpact(1.5);
    world->haptics.LightImpact(2.0);
    EXPECT_EQ(world->haptics.ImpactCount(), 2);
    EXPECT_EQ(world->haptics.Impacts()[0], 1.5);
    EXPECT_FALSE(world->haptics.HasDevice());  // headless: nothing is opened
}

}  // namespace
}  // namespace outpost::testing
