#include <gtest/gtest.h>

#include <fstream>

#include <nlohmann/json.hpp>

#include "TestWorld.h"
#include "construction/BuildController.h"
#include "hero/PlayerController.h"
#include "hero/TouchDynamicJoystick.h"
#include "platform/physics/RigidBody.h"
#include "platform/ui/Text.h"
#include "presentation/OffscreenMarker.h"

namespace outpost::testing {
namespace {

// The authored level, played by steering the hero with the keys as a desktop player does:
// chop trees until the first site's pieces are carried, walk into the site, hand them over.
class LevelScenario : public ::testing::Test {
protected:
    void SetUp() override { Start(); }
    // A run of the game on this test's store and user data: a fresh install the first time.
    void Start() {
        world.reset();  // the previous run quits first: its store commits, its analytics are sent
        world = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
        world->scene().Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
        if (world->prefs.GetInt("PrivacyPolicy") == 0) {
            ASSERT_TRUE(PassFirstStart(world->scene()));
        }
        hero = world->scene().FindFirst<PlayerController>();
        ASSERT_NE(hero, nullptr);
    }
    Scene& scene() { return world->scene(); }
    // Touches the lower screen and drags towards `target`, as a phone player steers, until the
    // hero is within `near` metres of it (or `seconds` run out); then lets go.
    void WalkTo(const Vec3& target, float near, float seconds = 10) {
        DragTo(scene(), hero->transform(), target, near, seconds);
    }
    std::string CounterText(const std::string& counter) {
        return scene().Find("Canvas/Top/" + counter + "/Count")->GetComponent<Text>()->text;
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
    EXPECT_EQ(CounterText("Resources"), std::to_string(hero->CurrentResource()));
    // Enough carried: the marker moves to the site.
    ASSERT_FALSE(marker->TrackedObjects().empty());
    EXPECT_EQ(marker->TrackedObjects().back().Get(), &site->object());

    const int carried = hero->CurrentResource();
    // Quit and start again: the stack is rebuilt on the hero's back with the same count.
    Start();
    site = scene().Find("Base/BuildMine")->GetComponent<BuildController>();
    marker = scene().FindFirst<OffscreenMarker>();
    EXPECT_EQ(hero->CurrentResource(), carried);
    EXPECT_EQ(hero->resourceControllers.size(), static_cast<size_t>(carried));
    EXPECT_EQ(CounterText("Resources"), std::to_string(carried));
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
    EXPECT_EQ(CounterText("Resources"), std::to_string(carried - 6));

    // OK on the window frees the hero; the next site is the one the guidance follows.
    world->scene().input.clicks.push_back("TutorialWindow/Panel/OK");
    Step(scene(), 2);
    EXPECT_FALSE(scene().Find("TutorialWindow")->ActiveSelf());
    const Vec3 before = hero->transform().Position();
    WalkTo(before + Vec3(0, 0, -3), 0.3f, 1);
    EXPECT_LT(hero->transform().Position().z, before.z - 1);

    // Quit and start again: the site stays built, what is left is still carried, and the
    // analytics file has the tutorial step of the new building.
    Start();
    EXPECT_EQ(hero->CurrentResource(), carried - 6);
    EXPECT_EQ(hero->resourceControllers.size(), static_cast<size_t>(carried - 6));
    EXPECT_TRUE(scene().Find("Base/Mine")->ActiveSelf());
    EXPECT_FALSE(scene().Find("Base/BuildMine")->ActiveSelf());
    world.reset();
    std::vector<std::string> steps;
    std::ifstream in(dir / "data" / "analytics.jsonl");
    for (std::string line; std::getline(in, line);) {
        const auto j = nlohmann::json::parse(line);
        if (j["event"] == "tutorial") steps.push_back(j["params"]["step_name"].get<std::string>());
    }
    EXPECT_EQ(steps, std::vector<std::string>{"open_new_buildings_Mine"});
}

}  // namespace
}  // namespace outpost::testing
