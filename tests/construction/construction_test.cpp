/*
 * The tests deliver pieces to construction sites by calling GetResource directly, advance time
 * with Step, then read the outcome from the scene, the store and the hero. Restart cases call Load
 * twice on one store file in a TempDir, so whatever the second run shows has to come from what the
 * first run saved. The last test drives the respawning of broken deposits in the same scene.
 */
#include <gtest/gtest.h>

#include "../hero/HeroScene.h"
#include "../monetisation/MonetisationFakes.h"

namespace outpost::testing {
namespace {

TEST_F(HeroTest, AFreshSiteShowsNothingDeliveredAndItsPartsScattered) {
    Load();
    BuildController* site = Site("SiteA");
    EXPECT_EQ(scene().Find("SiteA/Counter")->GetComponent<Text>()->text, "0/3");
    EXPECT_EQ(scene().Find("SiteA/P0")->transform.localPosition, Vec3(1, 2, 3));
    EXPECT_EQ(prefs().GetInt("SiteA"), 0);
    // HasKey tells a stored zero from a key that was never written, so this pins that the site
    // saves its count before the first delivery.
    EXPECT_TRUE(prefs().HasKey("currentResourceSiteA"));
    site->GetResource();
    Step(scene(), 300);
    // P0 flies to its place, hence the tolerance; P1 belongs to a later piece and must still be
    // exactly where it was scattered.
    EXPECT_LT(glm::length(scene().Find("SiteA/P0")->transform.localPosition), 1e-4f);
    EXPECT_EQ(scene().Find("SiteA/P1")->transform.localPosition, Vec3(-1, 2, 0));
}

TEST_F(HeroTest, ARestartShowsTheDeliveredStagesBuilt) {
    TempDir dir;
    Load(dir / "p.sqlite");
    Site("SiteA")->GetResource();
    Site("SiteA")->GetResource();
    // One frame is too short for the parts to arrive, so the exact zero positions after the reload
    // come from the stored count of 2, not from finished flights.
    Step(scene(), 1);
    Load(dir / "p.sqlite");
    EXPECT_EQ(scene().Find("SiteA/Counter")->GetComponent<Text>()->text, "2/3");
    EXPECT_EQ(scene().Find("SiteA/P0")->transform.localPosition, Vec3(0));
    EXPECT_EQ(scene().Find("SiteA/P1")->transform.localPosition, Vec3(0));
    EXPECT_EQ(Site("SiteA")->remainderResource, 1);
}

TEST_F(HeroTest, ACompletedSiteStaysBuiltAfterARestart) {
    TempDir dir;
    Load(dir / "p.sqlite");
    RecordingAnalytics* analytics = InstallRecordingAnalytics(*world);
    for (int i = 0; i < 3; ++i) Site("SiteA")->GetResource();
    // At 60 frames a second, 119 frames are 1.98 s and the 2 that follow make 2.02 s, which
    // brackets the delay.
    Step(scene(), 119);
    EXPECT_EQ(prefs().GetInt("SiteA"), 0);  // not before two seconds
    Step(scene(), 2);
    EXPECT_EQ(prefs().GetInt("SiteA"), 1);
    ASSERT_EQ(analytics->Events().size(), 1u);
    EXPECT_EQ(analytics->Events()[0].name, "tutorial");
    EXPECT_EQ(std::get<std::string>(*analytics->Events()[0].params.Find("step_name")),
              "open_new_buildings_Mine");
    EXPECT_FALSE(movement->IsCanMove());  // the tutorial window holds the hero
    Load(dir / "p.sqlite");
    EXPECT_FALSE(scene().Find("SiteA")->ActiveSelf());
    EXPECT_TRUE(scene().Find("Mine")->ActiveSelf());
    EXPECT_TRUE(scene().Find("SiteB")->ActiveSelf());
    EXPECT_EQ(hero->CurrentBuild(), 1);
}

// A turret outside the guided sequence is built without moving the guidance on; the guided
// turret (and any other building) moves it.
TEST_F(HeroTest, OnlyAGuidedTurretSiteMovesTheGuidanceOn) {
    struct Case { const char* building; bool tutorialTurret; int currentBuild; };
    const Case cases[] = {
        {R"({ "name": "Mine", "active": false, "position": [10, 0, 0] })", false, 1},
        {R"({ "name": "Mine", "active": false, "position": [10, 0, 0], "components": [ { "type": "TurretController" } ] })", false, 0},
        {R"({ "name": "Mine", "active": false, "position": [10, 0, 0], "components": [ { "type": "TurretController" } ] })", true, 1},
    };
    for (const Case& c : cases) {
        std::string text = kHeroScene;
        const std::string plain = R"({ "name": "Mine", "active": false, "position": [10, 0, 0] })";
        // The search text must match the scene's entry character for character: if find fails,
        // replace throws std::out_of_range.
        text.replace(text.find(plain), plain.size(), c.building);
        Load({}, text);
        // Set on the live component before the first delivery, so that the completion 121 frames
        // later sees it.
        Site("SiteA")->isTutorialTurret = c.tutorialTurret;
        for (int i = 0; i < 3; ++i) Site("SiteA")->GetResource();
        Step(scene(), 121);
        SCOPED_TRACE(c.building + std::string(c.tutorialTurret ? " guided" : ""));
        EXPECT_EQ(prefs().GetInt("SiteA"), 1);
        EXPECT_TRUE(scene().Find("Mine")->ActiveSelf());
        EXPECT_EQ(hero->CurrentBuild(), c.currentBuild);
    }
}

TEST_F(HeroTest, ASiteClosedDuringItsCompletionDelayCompletesAtTheNextStart) {
    TempDir dir;
    Load(dir / "p.sqlite");
    for (int i = 0; i < 3; ++i) Site("SiteA")->GetResource();
    Step(scene(), 1);  // the app closes before the two seconds
    Load(dir / "p.sqlite");
    // The test steps no frames after the reload, so the full count of 3 completes the site without
    // a second two-second wait.
    EXPECT_EQ(prefs().GetInt("SiteA"), 1);
    EXPECT_TRUE(scene().Find("Mine")->ActiveSelf());
}

TEST_F(HeroTest, RespawnRunsReplaceEachBrokenRootOnceOldestFirst) {
    Load();
    auto* spawner = scene().FindFirst<SpawnResource>();
    spawner->StartSpawn();  // an empty list: nothing
    EXPECT_EQ(scene().Find("Respawner")->Children().size(), 0u);
    // Ref turns false once its object is destroyed, which a raw pointer could not show.
    std::vector<Ref<SceneObject>> roots;
    for (int i = 0; i < 3; ++i) {
        SceneObject* d = Deposit(Vec3(10.0f * i, 0, 5));
        roots.emplace_back(d);
        spawner->AddFullResource(d);
    }
    spawner->StartSpawn();
    spawner->StartSpawn();  // shares the list; ends early
    Step(scene(), 1);
    // Each of the two runs has taken one root, at x = 0 and x = 10; the one at x = 20 waits for a
    // later turn.
    EXPECT_FALSE(roots[0]);
    EXPECT_FALSE(roots[1]);
    EXPECT_TRUE(roots[2]);
    Step(scene(), 60);
    EXPECT_FALSE(roots[2]);
    // Three replacements for three roots show that the overlapping runs never handled the same
    // root twice.
    ASSERT_EQ(scene().Find("Respawner")->Children().size(), 3u);
    EXPECT_EQ(scene().Find("Respawner")->Children()[0]->transform.Position(), Vec3(0, 0, 5));
    EXPECT_EQ(scene().Find("Respawner")->Children()[2]->transform.Position(), Vec3(20, 0, 5));
}

}  // namespace
}  // namespace outpost::testing
