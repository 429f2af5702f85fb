#include <gtest/gtest.h>

#include "TestWorld.h"
#include "construction/BuildController.h"
#include "hero/PlayerController.h"
#include "hero/TouchDynamicJoystick.h"
#include "platform/physics/RigidBody.h"
#include "presentation/OffscreenMarker.h"

namespace outpost::testing {
namespace {

// The authored level, played by steering the hero with the keys as a desktop player does:
// chop trees until the first site's pieces are carried, walk into the site, hand them over.
class LevelScenario : public ::testing::Test {
protected:
    void SetUp() override {
        world = MakeWorld(dir / "prefs.sqlite");
        world->scene().Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
        hero = world->scene().FindFirst<PlayerController>();
        ASSERT_NE(hero, nullptr);
    }
    Scene& scene() { return world->scene(); }
    // Holds the keys that steer towards `target` until the hero is within `near` metres of it
    // (or `seconds` run out).
    void WalkTo(const Vec3& target, float near, float seconds = 10) {
        for (int i = 0; i < static_cast<int>(seconds * 60); ++i) {
            const Vec3 d = target - hero->transform().Position();
            if (glm::length(Vec2(d.x, d.z)) <= near) break;
            scene().input.keysDown.clear();
            if (d.z > 0.3f) scene().input.keysDown.insert("W");
            if (d.z < -0.3f) scene().input.keysDown.insert("S");
            if (d.x > 0.3f) scene().input.keysDown.insert("D");
            if (d.x < -0.3f) scene().input.keysDown.insert("A");
            scene().Frame(1.0f / 60);
        }
        scene().input.keysDown.clear();
        Step(scene(), 1);
    }
    TempDir dir;
    std::unique_ptr<World> world;
    PlayerController* hero = nullptr;
};

TEST_F(LevelScenario, ChopCarryAndBuildTheFirstSite) {
    auto* site = scene().Find("Base/BuildMine")->GetComponent<BuildController>();
    ASSERT_EQ(site->neededResource, 6);
    auto* marker = scene().FindFirst<OffscreenMarker>();
    // The marker points at a tree at the start.
    ASSERT_FALSE(marker->TrackedObjects().empty());

    // Walk into trees, nearest first, as the marker shows them, until six pieces are carried.
    for (int tries = 0; tries < 6 && hero->CurrentResource() < site->neededResource; ++tries) {
        SceneObject* tree = hero->FindNearestResource();
        ASSERT_NE(tree, nullptr);
        WalkTo(tree->transform.Position(), 0.5f, 8);
        Step(scene(), 150);  // the chips tumble and fly in
    }
    ASSERT_GE(hero->CurrentResource(), site->neededResource);
    EXPECT_EQ(hero->resourceControllers.size(), static_cast<size_t>(hero->CurrentResource()));
    EXPECT_EQ(world->prefs.GetInt("Resources"), hero->CurrentResource());
    // Enough carried: the marker moves to the site.
    ASSERT_FALSE(marker->TrackedObjects().empty());
    EXPECT_EQ(marker->TrackedObjects().back().Get(), &site->object());

    const int carried = hero->CurrentResource();
    WalkTo(site->transform().Position(), 0.5f, 8);
    Step(scene(), 90);  // one piece about every 0.1 s while the hero stands in the site
    EXPECT_EQ(site->currentResource, 6);
    EXPECT_EQ(hero->CurrentResource(), carried - 6);
    Step(scene(), 130);  // two seconds later the site completes
    EXPECT_EQ(world->prefs.GetInt("BuildMine"), 1);
    EXPECT_TRUE(scene().Find("Base/Mine")->ActiveSelf());
    EXPECT_TRUE(scene().Find("Base/BuildBarracks")->ActiveSelf());
    EXPECT_TRUE(scene().Find("TutorialWindow")->ActiveSelf());
    EXPECT_EQ(world->prefs.GetInt("CurrentBuild"), 1);

    // OK on the window frees the hero; the next site is the one the guidance follows.
    world->scene().input.clicks.push_back("TutorialWindow/Panel/OK");
    Step(scene(), 2);
    EXPECT_FALSE(scene().Find("TutorialWindow")->ActiveSelf());
    const Vec3 before = hero->transform().Position();
    WalkTo(before + Vec3(0, 0, -3), 0.3f, 1);
    EXPECT_LT(hero->transform().Position().z, before.z - 1);
}

}  // namespace
}  // namespace outpost::testing
