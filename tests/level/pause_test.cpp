/*
 * Loads the main scene from the assets directory and steps it frame by frame to check what
 * pausing, leaving the app and the developer panel do to the wave timer, the hero and the stored
 * settings. A test calls Load first, because the fixture's pointers are null until then. Input
 * goes in as UI clicks, queued pointer events, direct calls or focus and background broadcasts,
 * and the result is read back from the scene and its controllers. The store sits in a directory
 * that outlives the world, so a second Load in one test acts as a restart of the app.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "TestWorld.h"
#include "construction/BuildController.h"
#include "hero/PlayerController.h"
#include "hero/TouchDynamicJoystick.h"
#include "level/CheatsController.h"
#include "level/PauseController.h"
#include "level/SaveKeys.h"
#include "level/WaveController.h"
#include "monetisation/AdsController.h"
#include "platform/ui/Text.h"

namespace outpost::testing {
namespace {

constexpr float kDt = 1.0f / 60;

// The authored level scene from a fresh store, optionally as a developer run.
class PauseScene : public ::testing::Test {
protected:
    void Load(bool developer = false, bool acceptPrivacy = true) {
        WorldOptions o;
        o.assetsDir = OUTPOST_ASSETS;
        o.prefsPath = dir / "prefs.sqlite";
        o.userDataDir = dir / "data";
        o.developer = developer;
        world = std::make_unique<World>(o);
        RegisterEngineTypes(*world);
        RegisterGameTypes(*world);
        WatchInvariants(*world);
        scene().Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
        if (acceptPrivacy) {
            ASSERT_TRUE(PassFirstStart(scene()));
        }
        Step(scene(), 2, kDt);
        wave = scene().FindFirst<WaveController>();
        pause = scene().FindFirst<PauseController>();
        hero = scene().FindFirst<PlayerController>();
        ASSERT_NE(wave, nullptr);
        ASSERT_NE(pause, nullptr);
        ASSERT_NE(hero, nullptr);
    }
    Scene& scene() { return world->scene(); }
    // Rounds to the nearest frame: 12.4 seconds gives 744. Without the added half, a quotient just
    // under 744 would be cut to 743.
    void Seconds(float s) { Step(scene(), static_cast<int>(s / kDt + 0.5f), kDt); }
    bool Shown(const std::string& path) { return scene().Find(path)->ActiveInHierarchy(); }
    // The frame stepped after the click counts as game time once the click has resumed the game,
    // so exact timer checks must allow for one kDt.
    void Click(const std::string& path) {
        ASSERT_TRUE(UiSystem::Of(scene())->Click(path));
        Step(scene(), 1, kDt);
    }
    TouchDynamicJoystick& Joystick() {
        return *scene().Find("JoystickCanvas/Joystick")->GetComponent<TouchDynamicJoystick>();
    }
    std::string TimerText() { return scene().Find("Canvas/Top/TimerText")->GetComponent<Text>()->text; }
    // Presses the lower screen and drags up for a second: the hero walks.
    void HoldDrag() {
        // No Up event is ever queued, so the stick is still held when this returns; the mid-drag
        // test depends on that. The drag point stays 150 above the press, and y grows downwards.
        const Vec2 press(540, 1500);
        scene().input.pointerEvents.push_back({PointerEvent::Kind::Down, press});
        for (int i = 0; i < 60; ++i) {
            scene().input.pointerEvents.push_back({PointerEvent::Kind::Drag, press + Vec2(0, -150)});
            scene().Frame(kDt);
        }
    }

    // Declared before the world and so destroyed after it, which keeps the directory object alive
    // for as long as the world uses its paths.
    TempDir dir;
    std::unique_ptr<World> world;
    // These three point into the current world's scene without owning anything. After
    // world.reset() they must not be used until Load has found them again.
    WaveController* wave = nullptr;
    PauseController* pause = nullptr;
    PlayerController* hero = nullptr;
};

TEST_F(PauseScene, TheWaveTimerResumesFromWhereThePauseStoppedIt) {
    Load();
    wave->StartTimerWave(false, 0.0f);
    while (wave->timer > 12.3f) Step(scene(), 1, kDt);
    // The loop stops on the first frame at or below 12.3, so the timer is at most about one frame
    // under it.
    ASSERT_NEAR(wave->timer, 12.3f, kDt);
    const float left = wave->timer;

    Click("PauseButton/Button");
    EXPECT_TRUE(Shown("PauseWindow"));
    EXPECT_FALSE(Shown("Canvas"));
    EXPECT_FALSE(Shown("JoystickCanvas"));
    EXPECT_EQ(scene().time.timeScale, 0.0f);
    EXPECT_EQ(wave->timeWhenPaused, left);
    // Three hundred frames still run, but with a time scale of 0 they pass no game time, so the
    // timer has to match exactly and not just closely.
    Seconds(5);
    EXPECT_EQ(wave->timer, left);

    Click("PauseWindow/Panel/Continue");
    EXPECT_FALSE(Shown("PauseWindow"));
    EXPECT_TRUE(Shown("Canvas"));
    EXPECT_EQ(scene().time.timeScale, 1.0f);
    // Click has already run one frame since the game resumed. The timer is now between about
    // 12.267 and 12.283, which still rounds to the 12.3 in the text.
    EXPECT_NEAR(wave->timer, left - kDt, 1e-4f);
    EXPECT_EQ(TimerText(), "Next Wave 12.3");
    EXPECT_TRUE(wave->isStartTimer);
    // It runs down to the wave as before.
    Seconds(12.4f);
    // The 744 frames above cover 12.4 seconds, a little more than the timer had left.
    EXPECT_TRUE(wave->IsStartWave());
}

TEST_F(PauseScene, PausingWithNoTimerStartsNoneOnContinue) {
    Load();
    ASSERT_FALSE(wave->isStartTimer);
    pause->PauseGame();
    Seconds(1);
    // Continuing may only bring back what the pause stopped; here no timer was running, so none
    // may appear.
    pause->ContinueGame();
    Seconds(1);
    EXPECT_FALSE(wave->isStartTimer);
    EXPECT_EQ(scene().time.timeScale, 1.0f);
}

TEST_F(PauseScene, NothingPausesBeforeThePrivacyPolicyIsAccepted) {
    Load(false, false);
    ASSERT_NE(world->prefs.GetInt("PrivacyPolicy"), 1);
    wave->StartTimerWave(false, 0.0f);
    Seconds(1);
    // Both ways into a pause are tried, the direct call and the trip to the background. The
    // falling timer below shows that neither stopped the game.
    pause->PauseGame();  // the button
    scene().BroadcastBackground(true);
    EXPECT_FALSE(Shown("PauseWindow"));
    EXPECT_EQ(scene().time.timeScale, 1.0f);
    const float before = wave->timer;
    Seconds(1);
    EXPECT_LT(wave->timer, before);
}

// Whatever takes the app away mid-drag, the joystick lets go and the hero stands; only a trip
// to the background without an advertisement on screen opens the pause window.
TEST_F(PauseScene, LeavingTheAppMidDragStopsTheHero) {
    // The first two flags set up the situation; pauseWindow is the expected result, both on
    // leaving and after coming back.
    struct Case {
        const char* name;
        bool background;
        bool advertOnScreen;
        bool pauseWindow;
    };
    for (const Case& c : {Case{"focus lost", false, false, false}, Case{"background", true, false, true},
                          Case{"background under an advertisement", true, true, false}}) {
        SCOPED_TRACE(c.name);
        Load();
        const Vec3 start = hero->transform().Position();
        HoldDrag();
        const Vec3 walked = hero->transform().Position();
        // Proves that the drag really moved the hero; otherwise the check that he stands still
        // would pass for a hero who never walked.
        ASSERT_GT(glm::length(walked - start), 1.0f);
        ASSERT_TRUE(Joystick().IsHeld());
        // Set before the broadcast, because the choice to open the window is made while the app is
        // leaving.
        AdsController::State(*world).isShowAD = c.advertOnScreen;
        if (c.background) {
            scene().BroadcastBackground(true);
        } else {
            scene().BroadcastFocus(false);
        }
        EXPECT_TRUE(wave->IsPaused());
        EXPECT_FALSE(Joystick().IsHeld());
        EXPECT_EQ(Shown("PauseWindow"), c.pauseWindow);
        Step(scene(), 60, kDt);
        const Vec3 now = hero->transform().Position();
        // Height is ignored and a small slide is allowed, well under the distance a second of
        // walking covers.
        EXPECT_LT(glm::length(Vec2(now.x - walked.x, now.z - walked.z)), 0.3f);
        // Coming back does not close the window.
        if (c.background) {
            scene().BroadcastBackground(false);
        } else {
            scene().BroadcastFocus(true);
        }
        // The wave's paused flag follows the app's absence and not the window: it clears on return
        // even in the case where the window stays open.
        EXPECT_FALSE(wave->IsPaused());
        EXPECT_EQ(Shown("PauseWindow"), c.pauseWindow);
        AdsController::State(*world).isShowAD = false;
        // The old world goes before the next Load, which would otherwise construct a second one on
        // the same store before the assignment destroyed the first.
        world.reset();
    }
}

TEST_F(PauseScene, TheDeveloperPanelIsAbsentWithoutTheDeveloperFlag) {
    Load(false);
    EXPECT_FALSE(Shown("DeveloperPanel"));
    EXPECT_FALSE(UiSystem::Of(scene())->ScreenRect(*scene().Find("DeveloperPanel/Coins")).has_value());
}

TEST_F(PauseScene, TheDeveloperPanelGivesMoneyAndCyclesTheFloors) {
    Load(true);
    ASSERT_TRUE(Shown("DeveloperPanel"));
    const int money = hero->CurrentMoney();
    Click("DeveloperPanel/Coins");
    EXPECT_EQ(hero->CurrentMoney(), money + 100);

    const std::vector<std::string> variants{"Desert", "Snow"};
    // Each value is the index of the variant that should show after that press. Index 2 matches
    // neither, so the third press hides both floors and the fourth starts again at Desert.
    for (int press : {0, 1, 2, 0, 1}) {
        SCOPED_TRACE(press);
        Click("DeveloperPanel/Floor");
        for (size_t v = 0; v < variants.size(); ++v) {
            EXPECT_EQ(Shown("FloorVariants/" + variants[v]), static_cast<int>(v) == press);
            EXPECT_EQ(Shown("FloorVariants/" + variants[v] + "Cylinders"), static_cast<int>(v) == press);
        }
    }
}

TEST_F(PauseScene, OpenAllTwiceIsOpenAllOnce) {
    Load(true);
    auto* cheats = scene().FindFirst<CheatsController>();
    ASSERT_NE(cheats, nullptr);
    // Gathers stored keys, visibility and money in one map, so a single comparison shows whether
    // the second press changed any of them.
    auto state = [&] {
        std::map<std::string, int> s;
        for (const char* key : {"TutorialEnd", "CheatsActivate"}) s[key] = world->prefs.GetInt(key);
        for (const auto& site : cheats->buildControllers) {
            s[site->object().name] = world->prefs.GetInt(keys::SiteState(site->object().name));
            s[site->object().name + " shown"] = site->object().ActiveInHierarchy();
        }
        for (const auto& b : cheats->builds) s[b->name + " shown"] = b->ActiveInHierarchy();
        s["marker"] = scene().Find("OffscreenMarker")->ActiveInHierarchy();
        s["money"] = hero->CurrentMoney();
        return s;
    };
    Click("DeveloperPanel/OpenAll");
    Step(scene(), 10, kDt);
    const auto once = state();
    EXPECT_EQ(once.at("TutorialEnd"), 1);
    EXPECT_EQ(once.at("CheatsActivate"), 1);
    EXPECT_EQ(once.at("BuildBarracks"), 1);
    EXPECT_EQ(once.at("Barracks shown"), 1);
    Click("DeveloperPanel/OpenAll");
    Step(scene(), 10, kDt);
    EXPECT_EQ(state(), once);

    // The next start finds every site complete: its building stands, the site is gone.
    world->prefs.Commit();
    // With the store committed and the world gone, the next Load reads only what was saved, as a
    // real restart would.
    world.reset();
    Load(true);
    EXPECT_TRUE(Shown("Base/Barracks"));
    EXPECT_FALSE(Shown("Base/BuildBarracks"));
}

}  // namespace
}  // namespace outpost::testing
