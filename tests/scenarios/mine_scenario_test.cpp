#include <gtest/gtest.h>

#include "TestWorld.h"
#include "buildings/MineController.h"
#include "hero/PlayerController.h"
#include "platform/ui/Text.h"
#include "presentation/OffscreenMarker.h"

namespace outpost::testing {
namespace {

// The authored level with the mine built in an earlier run: it digs, stacks on its pallet,
// and the hero walking up to it (by touch) takes the stock and, the next time, opens its window.
class MineScenario : public ::testing::Test {
protected:
    void SetUp() override {
        world = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
        world->prefs.SetInt("BuildMine", 1);
        world->prefs.SetInt("CurrentBuild", 1);
        world->prefs.SetInt("MainBuildActivate", 1);
        world->scene().Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
        ASSERT_TRUE(PassFirstStart(scene()));
        hero = scene().FindFirst<PlayerController>();
        mine = scene().Find("Base/Mine")->GetComponent<MineController>();
        ASSERT_NE(mine, nullptr);
    }
    Scene& scene() { return world->scene(); }
    // Drags on the lower screen towards `target` until the hero is within `near` metres.
    void WalkTo(const Vec3& target, float near, float seconds = 10) {
        DragTo(scene(), hero->transform(), target, near, seconds);
    }
    std::string TextOf(const std::string& path) { return scene().Find(path)->GetComponent<Text>()->text; }

    TempDir dir;
    std::unique_ptr<World> world;
    PlayerController* hero = nullptr;
    MineController* mine = nullptr;
};

TEST_F(MineScenario, TheMineStacksItsPiecesAndTheHeroCollectsThemAtThePallet) {
    ASSERT_TRUE(scene().Find("Base/Mine")->ActiveSelf());
    EXPECT_TRUE(hero->IsUnlockMine());
    // 10 a minute, 5 a cycle: 28 s of digging, then five pieces 0.4 s apart.
    Step(scene(), 33 * 60);
    EXPECT_EQ(mine->CurrentResource(), 5);
    EXPECT_EQ(TextOf("Base/Mine/Label/Panel/Count"), "5/12");
    int onPallet = 0;
    for (SceneObject* piece : scene().Find("Base/Mine/Stack")->Children()) {
        const Vec3 p = piece->transform.localPosition;
        onPallet += p.x > 0.29f && p.x < 3.01f && p.z > -0.01f && p.z < 1.51f && std::abs(p.y) < 0.01f;
    }
    EXPECT_EQ(onPallet, 5);

    // While the tutorial leads to the mine, the guidance points at its pile.
    auto* marker = scene().FindFirst<OffscreenMarker>();
    hero->ChangeMark();
    ASSERT_FALSE(marker->TrackedObjects().empty());
    EXPECT_EQ(marker->TrackedObjects().back().Get(), scene().Find("Base/Mine/Stack"));

    const Vec3 pallet = scene().Find("Base/Mine/Zone")->transform.Position();
    WalkTo(pallet, 0.8f);
    Step(scene(), 30);
    // The first collection hands the tutorial on to the exchanger, and the guidance with it.
    ASSERT_FALSE(marker->TrackedObjects().empty());
    EXPECT_NE(marker->TrackedObjects().back().Get(), scene().Find("Base/Mine/Stack"));
    EXPECT_EQ(hero->CurrentResource(), 5);
    EXPECT_EQ(mine->CurrentResource(), 0);
    EXPECT_EQ(world->prefs.GetInt("Resources"), 5);
    EXPECT_EQ(world->prefs.GetInt("MainBuildActivate"), 0);
    EXPECT_EQ(world->prefs.GetInt("TutorialFinger"), 1);  // the exchanger's step has begun
    // The first visit only marks the window as seen; the next one opens it.
    EXPECT_TRUE(world->prefs.HasKey("FirstOpenMine"));
    EXPECT_FALSE(scene().Find("MineWindow")->ActiveSelf());
    WalkTo(pallet + Vec3(0, 0, -5), 0.5f);
    Step(scene(), 30);
    WalkTo(pallet, 0.8f);
    Step(scene(), 30);
    ASSERT_TRUE(scene().Find("MineWindow")->ActiveSelf());
    EXPECT_EQ(TextOf("MineWindow/Panel/Level"), "Level 1");
    EXPECT_EQ(TextOf("MineWindow/Panel/Capacity/Value"), "12");
    EXPECT_EQ(TextOf("MineWindow/Panel/Rate/Value"), "10");
    // No coins yet: the button shows the advertisement face.
    EXPECT_TRUE(scene().Find("MineWindow/Panel/Upgrade/Advert")->ActiveSelf());
    EXPECT_FALSE(scene().Find("MineWindow/Panel/Upgrade/Price")->ActiveSelf());
    scene().input.clicks.push_back("MineWindow/Panel/Close");
    Step(scene(), 2);
    EXPECT_FALSE(scene().Find("MineWindow")->ActiveSelf());
}

}  // namespace
}  // namespace outpost::testing
