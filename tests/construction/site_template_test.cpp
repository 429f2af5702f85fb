#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "../hero/HeroScene.h"
#include "../monetisation/MonetisationFakes.h"
#include "platform/audio/AudioLog.h"
#include "platform/render/Particles.h"

namespace outpost::testing {
namespace {

struct SiteSetup {
    int needed = 3;
    bool bomb = false;
};

// The authored site template in a small level: what the template reaches by absolute path
// (HUD, marker, tutorial window, the level's sounds), the hero on real physics, the
// building the site becomes and the site it shows next. The site is the hero's guided one.
std::string SiteLevel(const SiteSetup& s) {
    return fmt::format(R"({{
  "layers": ["Default", "Ground", "Player", "Resource", "Building", "UI"],
  "objects": [
    {{ "name": "Camera", "position": [0, 20, -15], "rotation": [50, 0, 0], "components": [ {{ "type": "Camera" }} ] }},
    {{ "name": "Canvas" }},
    {{ "name": "OffscreenMarker", "components": [ {{ "type": "OffscreenMarker" }} ] }},
    {{ "name": "TutorialWindow", "active": false }},
    {{ "name": "SoundManager", "components": [ {{ "type": "SoundManager", "buildSound": {{ "ref": "SoundManager/Build" }} }} ],
      "children": [
        {{ "name": "Build", "components": [ {{ "type": "AudioSource", "clip": "build" }} ] }},
        {{ "name": "BuildComplete", "components": [ {{ "type": "AudioSource", "clip": "upgrade" }} ] }} ] }},
    {{ "name": "Hero", "layer": "Player", "components": [
        {{ "type": "RigidBody", "useGravity": false, "freezePositionY": true,
          "freezeRotationX": true, "freezeRotationY": true, "freezeRotationZ": true }},
        {{ "type": "CapsuleCollider", "radius": 0.4, "height": 1.8, "center": [0, 0.9, 0] }},
        {{ "type": "MovementPlayer", "maximumSpeed": 5 }},
        {{ "type": "PlayerController", "inventory": {{ "ref": "Hero/Stack" }}, "pickaxe": {{ "ref": "Hero/Pickaxe" }},
          "resourcePrefab": ["templates/test_piece.json"], "_offscreenMarker": {{ "ref": "OffscreenMarker" }},
          "_soundManager": {{ "ref": "SoundManager" }},
          "_buildControllers": [ {{ "ref": "Base/Site" }}, {{ "ref": "Base/Next" }} ] }} ],
      "children": [ {{ "name": "Stack" }}, {{ "name": "Pickaxe" }} ] }},
    {{ "name": "Base", "children": [
        {{ "template": "templates/site.json", "name": "Site", "position": [10, 0, 0],
          "components": [ {{ "type": "BuildController", "neededResource": {0}, "isBomb": {1}, "isTutorialBomb": {1},
            "completeBuilding": {{ "ref": "/Base/Building" }}, "nextConstruction": {{ "ref": "/Base/Next" }} }} ] }},
        {{ "name": "Building", "active": false, "position": [10, 0, 0] }},
        {{ "name": "Next", "active": false, "position": [-10, 0, 0],
          "components": [ {{ "type": "BuildController", "neededResource": 5 }} ] }} ] }}
  ] }})",
                       s.needed, s.bomb);
}

class SiteTemplateTest : public ::testing::Test {
protected:
    void Load(const SiteSetup& setup) {
        world = MakeWorld();
        PutHeroTemplates(*world);
        prefs().SetInt("SoundEnable", 1);
        for (const auto& [key, value] : presets) prefs().SetInt(key, value);
        analytics = InstallRecordingAnalytics(*world);
        scene().LoadFromString(SiteLevel(setup), "site_level.json");
        hero = scene().FindFirst<PlayerController>();
        site = scene().Find("Base/Site")->GetComponent<BuildController>();
        building = scene().Find("Base/Building");
    }
    Scene& scene() { return world->scene(); }
    Prefs& prefs() { return world->prefs; }
    int Played(const std::string& clip) {
        const auto& log = world->AppState<AudioLog>().played;
        return static_cast<int>(std::count_if(log.begin(), log.end(), [&](const AudioLog::Entry& e) { return e.clip == clip; }));
    }
    int TutorialEvents() {
        const auto& events = analytics->Events();
        return static_cast<int>(
            std::count_if(events.begin(), events.end(), [](const auto& e) { return e.name == "tutorial"; }));
    }
    // Puts the hero where code wants it; the physics step after that reports the contacts.
    void PlaceHero(const Vec3& at) {
        hero->transform().SetPosition(at);
        Step(scene(), 1);
    }

    std::vector<std::pair<std::string, int>> presets;  // store values before the level loads
    std::unique_ptr<World> world;
    RecordingAnalytics* analytics = nullptr;
    PlayerController* hero = nullptr;
    BuildController* site = nullptr;
    SceneObject* building = nullptr;
};

TEST_F(SiteTemplateTest, CompletionOfEachKindOfSite) {
    struct Case {
        const char* name;
        bool bomb;
        int storedState;     // -1: no state stored yet
        int firstOpenBomb;   // -1: never stored
        int extraPieces;     // delivered beyond the needed ones
        float delay;         // seconds from the last needed piece to the building
        int tutorialEvents;
        int currentBuildChange;
        bool soundPlayed;
        bool nextShown;
    };
    const Case cases[] = {
        {"normal", false, -1, -1, 0, 2.0f, 1, 1, true, true},
        {"over-delivery", false, -1, -1, 2, 2.0f, 1, 1, true, true},
        {"first bomb", true, -1, -1, 0, 0.0f, 1, 1, false, false},
        {"second bomb", true, -1, 1, 0, 0.0f, 0, 1, false, false},
        {"state-2 rebuild", false, 2, -1, 0, 2.0f, 0, 0, false, true},
        {"corrupt state", false, 7, -1, 0, 2.0f, 1, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presets.clear();
        if (c.storedState >= 0) presets.emplace_back("Site", c.storedState);
        if (c.firstOpenBomb >= 0) presets.emplace_back("FirstOpenBomb", c.firstOpenBomb);
        Load({.needed = 3, .bomb = c.bomb});
        ASSERT_TRUE(site->object().ActiveSelf());
        const int buildBefore = hero->CurrentBuild();
        for (int i = 0; i < 3; ++i) site->GetResource();
        int frames = 0;
        for (; !building->ActiveSelf() && frames < 600; ++frames) {
            if (frames == 1)
                for (int i = 0; i < c.extraPieces; ++i) site->GetResource();
            Step(scene(), 1);
        }
        ASSERT_TRUE(building->ActiveSelf());
        EXPECT_NEAR(frames / 60.0f, c.delay, 1.5f / 60.0f);
        Step(scene(), 180);  // nothing more comes of the extra pieces
        EXPECT_FALSE(site->object().ActiveSelf());
        EXPECT_EQ(prefs().GetInt("Site"), 1);
        EXPECT_EQ(TutorialEvents(), c.tutorialEvents);
        EXPECT_EQ(hero->CurrentBuild() - buildBefore, c.currentBuildChange);
        EXPECT_EQ(prefs().GetInt("CurrentBuild"), hero->CurrentBuild());
        EXPECT_EQ(Played("upgrade"), c.soundPlayed ? 1 : 0);
        EXPECT_EQ(scene().Find("Base/Next")->ActiveSelf(), c.nextShown);
    }
}

// The app closed during a completion delay, with every piece delivered: the next start
// finishes what the delay would have done, for a first build and for a rebuild alike.
// The site shows it is finished the moment its last piece lands, over the site, before the
// building takes its two seconds to stand up; the pieces before it and after it show nothing.
TEST_F(SiteTemplateTest, TheLastPieceFlashesTheSiteAtOnce) {
    Load({.needed = 3});
    auto flashes = [&] {
        int n = 0;
        for (const ParticleBurst* p : scene().FindAll<ParticleBurst>())
            n += p->object().name == "SiteCompleteEffect" &&
                         glm::length(p->transform().Position() - site->transform().Position()) < 2
                     ? 1
                     : 0;
        return n;
    };
    site->GetResource();
    site->GetResource();
    EXPECT_EQ(flashes(), 0);
    site->GetResource();
    EXPECT_EQ(flashes(), 1);
    EXPECT_FALSE(building->ActiveSelf());
    site->GetResource();  // one too many
    Step(scene(), 1);
    EXPECT_EQ(flashes(), 1);
}

TEST_F(SiteTemplateTest, ASiteClosedDuringItsCompletionDelayFinishesAtTheNextStart) {
    struct Case {
        const char* name;
        int storedState;
        int tutorialEvents;
        int currentBuildChange;
        bool soundPlayed;
    };
    for (const Case c : {Case{"first build", 0, 1, 1, true}, Case{"rebuild", 2, 0, 0, false}}) {
        SCOPED_TRACE(c.name);
        presets = {{"Site", c.storedState}, {"currentResourceSite", 3}, {"CurrentBuild", 0}};
        Load({.needed = 3});
        EXPECT_FALSE(site->object().ActiveSelf());
        EXPECT_TRUE(building->ActiveSelf());
        EXPECT_TRUE(scene().Find("Base/Next")->ActiveSelf());
        EXPECT_EQ(prefs().GetInt("Site"), 1);
        EXPECT_EQ(TutorialEvents(), c.tutorialEvents);
        EXPECT_EQ(hero->CurrentBuild(), c.currentBuildChange);
        EXPECT_EQ(Played("upgrade"), c.soundPlayed ? 1 : 0);
    }
}

// A piece that reaches the hero while a hand-over step waits can re-mark the site, which
// stops that step before it clears its flag. Walking out of the site's volume and back in
// must let the hand-over go on.
TEST_F(SiteTemplateTest, DeliveriesResumeAfterLeavingAndReenteringASite) {
    struct Case {
        int carried;
        int needed;
        int deliveredFirst;  // pieces handed over before the others arrive
        int arriving;        // pieces reaching the hero while a step waits
    };
    for (const Case c : {Case{11, 14, 3, 3}, Case{2, 3, 0, 1}, Case{5, 4, 1, 2}}) {
        SCOPED_TRACE(fmt::format("carried {} needed {} arriving {}", c.carried, c.needed, c.arriving));
        presets = {{"Resources", c.carried}};
        Load({.needed = c.needed});
        ASSERT_EQ(hero->resourceControllers.size(), static_cast<size_t>(c.carried));
        const Vec3 outside(0, 0, 0), inside = site->transform().Position();
        PlaceHero(inside);
        for (int frames = 0; site->currentResource < c.deliveredFirst || !hero->isStartGiveResource; ++frames) {
            ASSERT_LT(frames, 600);
            Step(scene(), 1);
        }
        ASSERT_EQ(site->currentResource, c.deliveredFirst);
        hero->GetResource(c.arriving);
        Step(scene(), 60);
        PlaceHero(outside);
        Step(scene(), 5);
        PlaceHero(inside);
        Step(scene(), 6 * c.needed + 30);  // one piece about every tenth of a second
        const int total = c.carried + c.arriving;
        const int delivered = std::min(c.needed, total);
        EXPECT_EQ(site->currentResource, delivered);
        EXPECT_EQ(hero->CurrentResource(), total - delivered);
        EXPECT_EQ(prefs().GetInt("Resources"), total - delivered);
    }
}

}  // namespace
}  // namespace outpost::testing
