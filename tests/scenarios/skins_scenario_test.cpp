#include <gtest/gtest.h>

#include <string>

#include "TestWorld.h"
#include "platform/ui/Image.h"

namespace outpost::testing {
namespace {

// The authored level from a fresh install, by taps as a phone player makes them: accept the
// privacy prompt, choose the third skin and confirm it, open the shop from the HUD, unlock the
// fourth skin with an advertisement of the local ad network, wear it; the next start wears it.
class SkinsScenario : public ::testing::Test {
protected:
    static constexpr float kDt = 1.0f / 60;

    void Start() {
        world.reset();  // the previous run quits first: its store commits
        world = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
        scene().Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
    }
    Scene& scene() { return world->scene(); }
    Prefs& prefs() { return world->prefs; }
    void Seconds(float s) { Step(scene(), static_cast<int>(s / kDt + 0.5f), kDt); }
    void Tap(const std::string& path) {
        scene().input.clicks.push_back(path);
        Step(scene(), 2, kDt);
    }
    bool Shown(const std::string& path) { return scene().Find(path)->ActiveInHierarchy(); }
    // The skin the hero wears, -1 for none or more than one.
    int Worn() {
        int worn = -1;
        for (int i = 0; i < 4; ++i) {
            const std::string n = std::to_string(i);
            if (!Shown("Hero/Body/Skins/Skin" + n)) continue;
            if (worn != -1 || !Shown("Hero/Body/Head/Hair" + n)) return -1;
            worn = i;
        }
        return worn;
    }
    std::string Sprite(const std::string& path) { return scene().Find(path)->GetComponent<Image>()->sprite.name; }

    TempDir dir;
    std::unique_ptr<World> world;
};

TEST_F(SkinsScenario, ChooseConfirmUnlockInTheShopWearAndKeepItAfterARestart) {
    Start();
    ASSERT_TRUE(AcceptPrivacyPolicy(scene()));
    Step(scene(), 1, kDt);
    ASSERT_TRUE(Shown("SkinsWindow/Window"));
    EXPECT_FALSE(Shown("OffscreenMarker"));
    EXPECT_EQ(Sprite("SkinsWindow/Window/Skin0"), "skin_card_selected");
    EXPECT_EQ(Worn(), 0);

    Tap("SkinsWindow/Window/Skin2");
    EXPECT_EQ(Worn(), 2);
    EXPECT_EQ(Sprite("SkinsWindow/Window/Skin2"), "skin_card_selected");
    EXPECT_EQ(Sprite("SkinsWindow/Window/Skin0"), "skin_card");
    Tap("SkinsWindow/Window/Confirm");
    EXPECT_FALSE(Shown("SkinsWindow/Window"));
    EXPECT_TRUE(Shown("OffscreenMarker"));
    EXPECT_EQ(prefs().GetInt("UnlockedSkin2"), 1);

    Seconds(3);  // the local ad network has its first advertisement loaded
    Tap("Canvas/SkinsButton");
    ASSERT_TRUE(Shown("SkinsShop/Window"));
    EXPECT_EQ(Sprite("SkinsShop/Window/Skin2"), "skin_card_selected");
    EXPECT_FALSE(Shown("SkinsShop/Window/Skin2/Reward"));
    ASSERT_TRUE(Shown("SkinsShop/Window/Skin3/Reward"));
    Tap("SkinsShop/Window/Skin3");  // locked: nothing changes
    EXPECT_EQ(Worn(), 2);
    Tap("SkinsShop/Window/Skin3/Reward");
    for (int i = 0; i < 10 * 60 && prefs().GetInt("UnlockedSkin3") != 1; ++i) Step(scene(), 1, kDt);
    ASSERT_EQ(prefs().GetInt("UnlockedSkin3"), 1);
    Step(scene(), 1, kDt);
    EXPECT_FALSE(Shown("SkinsShop/Window/Skin3/Reward"));
    EXPECT_TRUE(Shown("SkinsShop/Window/Skin0/Reward"));
    Tap("SkinsShop/Window/Skin3");
    EXPECT_EQ(Worn(), 3);
    EXPECT_EQ(Sprite("SkinsShop/Window/Skin3"), "skin_card_selected");
    Tap("SkinsShop/Window/Close");
    EXPECT_FALSE(Shown("SkinsShop/Window"));

    Start();
    Step(scene(), 2, kDt);
    EXPECT_FALSE(Shown("SkinsWindow/Window"));
    EXPECT_EQ(Worn(), 3);
    EXPECT_EQ(prefs().GetInt("IndexSkin"), 3);
}

}  // namespace
}  // namespace outpost::testing
