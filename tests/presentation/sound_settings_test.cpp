/*
 * Tests the sound and vibration settings from the stored value through to what the player sees,
 * hears and feels. Most tests build a small panel from inline JSON, drive its components by
 * calling OnClick or the sound manager, and read the results from the world's prefs, listener
 * volume, haptics counter and play counts. The throttle tests advance the scene by fixed frames,
 * because the build sound plays some time after it is asked for. The last two tests load the
 * authored level scene instead, and one of them reopens the same prefs file in a second world to
 * show that the choices persist.
 */
#include <gtest/gtest.h>

#include "TestWorld.h"
#include "platform/animation/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/ui/UiSystem.h"
#include "presentation/FeedbackRules.h"
#include "presentation/SettingsController.h"
#include "presentation/SoundControllerButton.h"
#include "presentation/SoundManager.h"
#include "presentation/VibrationController.h"

namespace outpost::testing {
namespace {

// The settings panel as the level scene lays it out: the settings button before the two
// switches, and a sound holder whose click and build sounds are plain sources.
constexpr const char* kPanel = R"({ "objects": [
  { "name": "Sounds", "components": [ { "type": "SoundManager",
      "buildSound": { "ref": "Sounds/Build", "component": "AudioSource" },
      "clickUISound": { "ref": "Sounds/Click", "component": "AudioSource" },
      "miningSound": { "ref": "Sounds/Mining", "component": "AudioSource" } } ],
    "children": [
      { "name": "Build", "components": [ { "type": "AudioSource", "clip": "build" } ] },
      { "name": "Click", "components": [ { "type": "AudioSource", "clip": "ui_click" } ] },
      { "name": "Mining", "components": [ { "type": "AudioSource", "clip": "mining" } ] } ] },
  { "name": "Settings", "components": [ { "type": "SettingsController", "animators": [
        { "ref": "Settings/PartA", "component": "Animator" }, { "ref": "Settings/PartB", "component": "Animator" } ] } ],
    "children": [
      { "name": "PartA", "components": [ { "type": "Animator" } ] },
      { "name": "PartB", "components": [ { "type": "Animator" } ] },
      { "name": "Sound", "components": [ { "type": "SoundControllerButton",
          "soundOn": { "ref": "Settings/Sound/On" }, "soundOff": { "ref": "Settings/Sound/Off" },
          "_soundManager": { "ref": "Sounds", "component": "SoundManager" } } ],
        "children": [ { "name": "On" }, { "name": "Off" } ] },
      { "name": "Vibration", "components": [ { "type": "VibrationController",
          "vibrationOn": { "ref": "Settings/Vibration/On" }, "vibrationOff": { "ref": "Settings/Vibration/Off" } } ],
        "children": [ { "name": "On" }, { "name": "Off" } ] } ] }
]})";

// Each test gets its own world from SetUp, but Load is left to the test body, so a test can put
// values in the prefs before the panel's components read them.
class SettingsPanel : public ::testing::Test {
protected:
    void SetUp() override { world = MakeWorld(); }
    void Load() { scene().LoadFromString(kPanel); }
    Scene& scene() { return world->scene(); }
    Prefs& prefs() { return world->prefs; }
    template <class T>
    T* Get(const char* path) {
        // Neither the found object nor its component is checked here, so the path must name an
        // object of the loaded scene, and Load must have run first.
        return scene().Find(path)->GetComponent<T>();
    }
    // Reads the object's own flag, whatever its parents are; the level scene tests use
    // ActiveInHierarchy where a closed panel has to count.
    bool Shown(const char* path) { return scene().Find(path)->ActiveSelf(); }
    int Plays(const char* path) { return Get<AudioSource>(path)->PlayCount(); }
    SoundManager* sounds() { return Get<SoundManager>("Sounds"); }
    std::unique_ptr<World> world;
};

TEST_F(SettingsPanel, AFreshInstallStartsWithSoundAndVibrationOn) {
    Load();
    // Nothing was stored before Load, and a missing key reads 0, so a 1 here shows that loading
    // wrote the default into the prefs.
    EXPECT_EQ(prefs().GetInt("SoundEnable"), 1);
    EXPECT_EQ(prefs().GetInt("VibrationEnable"), 1);
    EXPECT_FLOAT_EQ(world->audio.ListenerVolume(), 1.0f);
    EXPECT_TRUE(Shown("Settings/Sound/On"));
    EXPECT_FALSE(Shown("Settings/Sound/Off"));
    EXPECT_TRUE(Shown("Settings/Vibration/On"));
    EXPECT_FALSE(Shown("Settings/Vibration/Off"));
    // Switching vibration on by default must not be felt; the impulse belongs to a click.
    EXPECT_EQ(world->haptics.ImpactCount(), 0);
}

TEST_F(SettingsPanel, StoredOffSettingsAreShownAndSilenceTheListener) {
    // These must come before Load: the panel has to find a stored 0 and keep it, not treat it like
    // the missing key of a fresh install and write 1 over it.
    prefs().SetInt("SoundEnable", 0);
    prefs().SetInt("VibrationEnable", 0);
    Load();
    EXPECT_EQ(prefs().GetInt("SoundEnable"), 0);
    EXPECT_FLOAT_EQ(world->audio.ListenerVolume(), 0.0f);
    EXPECT_TRUE(Shown("Settings/Sound/Off"));
    EXPECT_FALSE(Shown("Settings/Sound/On"));
    EXPECT_TRUE(Shown("Settings/Vibration/Off"));
    EXPECT_FALSE(Shown("Settings/Vibration/On"));
}

TEST_F(SettingsPanel, TheClickIsHeardOnlyWhenItTurnsSoundOn) {
    Load();
    auto* button = Get<SoundControllerButton>("Settings/Sound");
    button->OnClick();  // on -> off: silent
    EXPECT_EQ(prefs().GetInt("SoundEnable"), 0);
    EXPECT_FLOAT_EQ(world->audio.ListenerVolume(), 0.0f);
    EXPECT_TRUE(Shown("Settings/Sound/Off"));
    EXPECT_EQ(Plays("Sounds/Click"), 0);
    button->OnClick();  // off -> on: the click plays
    EXPECT_EQ(prefs().GetInt("SoundEnable"), 1);
    EXPECT_FLOAT_EQ(world->audio.ListenerVolume(), 1.0f);
    EXPECT_TRUE(Shown("Settings/Sound/On"));
    // The count is cumulative, so 1 after two clicks means that the first click added nothing.
    EXPECT_EQ(Plays("Sounds/Click"), 1);
}

TEST_F(SettingsPanel, TurningVibrationOnVibratesOnceAndOffNever) {
    Load();
    auto* button = Get<VibrationController>("Settings/Vibration");
    button->OnClick();  // on -> off
    EXPECT_EQ(prefs().GetInt("VibrationEnable"), 0);
    EXPECT_EQ(world->haptics.ImpactCount(), 0);
    EXPECT_TRUE(Shown("Settings/Vibration/Off"));
    button->OnClick();  // off -> on, with the impulse although the setting was off
    EXPECT_EQ(prefs().GetInt("VibrationEnable"), 1);
    EXPECT_EQ(world->haptics.ImpactCount(), 1);
    EXPECT_TRUE(Shown("Settings/Vibration/On"));
}

TEST_F(SettingsPanel, OddClicksOpenEvenClicksCloseAndNothingIsWrittenBefore) {
    Load();
    auto* settings = Get<SettingsController>("Settings");
    auto* a = Get<Animator>("Settings/PartA");
    auto* b = Get<Animator>("Settings/PartB");
    EXPECT_FALSE(settings->isOpenSettings);
    // Looks for the key itself instead of reading its value, so a parameter that was never written
    // is told apart from one written as 0.
    EXPECT_EQ(a->parameters.count("isOpen"), 0u);
    for (int click = 1; click <= 4; ++click) {
        settings->OnClick();
        // Clicks 1 to 4 expect 1, 2, 1, 2: open is written as 1 and closed as 2, so a closed panel
        // still differs from one never clicked.
        const int expected = click % 2 == 1 ? 1 : 2;
        EXPECT_EQ(a->GetInteger("isOpen"), expected) << "click " << click;
        EXPECT_EQ(b->GetInteger("isOpen"), expected) << "click " << click;
        EXPECT_EQ(settings->isOpenSettings, click % 2 == 1);
    }
}

// Only an exact 1 counts as "on"; a missing key reads 0.
TEST_F(SettingsPanel, SoundAndVibrationRulesNeedExactlyOne) {
    Load();
    struct Case {
        bool present;
        int value;
        bool on;
    };
    // The rows with 2 and -1 would pass as "on" under a plain non-zero test; they pin the
    // comparison to exactly 1.
    const Case cases[] = {
        {false, 0, false}, {true, 0, false}, {true, 1, true}, {true, 2, false}, {true, -1, false}};
    auto* mining = Get<AudioSource>("Sounds/Mining");
    for (const Case& c : cases) {
        // A fresh world for each row keeps the missing key truly missing and starts the haptics
        // count at 0.
        auto w = MakeWorld();
        if (c.present) {
            w->prefs.SetInt("SoundEnable", c.value);
            w->prefs.SetInt("VibrationEnable", c.value);
        }
        EXPECT_EQ(IsSoundEnabled(w->prefs), c.on) << c.value;
        EXPECT_EQ(VibrateIfEnabled(*w), c.on) << c.value;
        EXPECT_EQ(w->haptics.ImpactCount(), c.on ? 1 : 0) << c.value;

        // The shared sounds check the setting at each play.
        prefs().SetInt("SoundEnable", c.present ? c.value : 0);
        // This source belongs to the fixture's world and lives through all the rows, so its plays
        // are compared before and after. Load has already stored the key in that world, which is
        // why the row with no key writes 0 there.
        const int before = mining->PlayCount();
        sounds()->PlaySound(mining);
        EXPECT_EQ(mining->PlayCount() - before, c.on ? 1 : 0) << c.value;
    }
    sounds()->PlaySound(static_cast<AudioSource*>(nullptr));  // an empty source is skipped
}

class BuildSoundThrottle : public SettingsPanel {
protected:
    static constexpr float kDt = 1.0f / 64;  // exact in binary, so frame counts are exact times
    void SetUp() override {
        // The base SetUp makes the world that Load and Step then use, so it has to run first.
        SettingsPanel::SetUp();
        Load();
        Step(scene(), 3, kDt);
    }
};

TEST_F(BuildSoundThrottle, ABurstOfTenCallsIsHeardOnceTwoTenthsAfterTheFirst) {
    // Ten calls spread over 0.094 s (six frames of 1/64 s), some frames with two.
    int calls = 0;
    // Seven passes make one call each, and frames 2, 4 and 5 add a second, which gives the ten
    // calls.
    for (int frame = 0; frame <= 6; ++frame) {
        sounds()->PlaySoundBuild();
        ++calls;
        if (frame == 2 || frame == 4 || frame == 5) {
            sounds()->PlaySoundBuild();
            ++calls;
        }
        // No step follows the last pass, so exactly six frames have gone by since the first call
        // when the burst ends.
        if (frame < 6) Step(scene(), 1, kDt);
    }
    ASSERT_EQ(calls, 10);
    EXPECT_TRUE(sounds()->isPlayBuildSound);
    EXPECT_EQ(Plays("Sounds/Build"), 0);
    // 12 frames after the first call are 0.1875 s: not yet; 13 frames are 0.203 s.
    Step(scene(), 6, kDt);
    EXPECT_EQ(Plays("Sounds/Build"), 0);
    // The wait runs from the first call: 6 + 6 + 1 = 13 frames. Had later calls restarted it, the
    // sound would still be pending here.
    Step(scene(), 1, kDt);
    EXPECT_EQ(Plays("Sounds/Build"), 1);
    EXPECT_FALSE(sounds()->isPlayBuildSound);
    // 30 frames are about 0.47 s, more than two further waits of 0.2 s, so a queued call would
    // have been heard by now.
    Step(scene(), 30, kDt);
    EXPECT_EQ(Plays("Sounds/Build"), 1);  // dropped calls are not queued
    // A call after the burst starts a new one.
    sounds()->PlaySoundBuild();
    Step(scene(), 13, kDt);
    EXPECT_EQ(Plays("Sounds/Build"), 2);
}

TEST_F(BuildSoundThrottle, WithSoundOffNothingIsEvenPending) {
    prefs().SetInt("SoundEnable", 0);
    sounds()->PlaySoundBuild();
    EXPECT_FALSE(sounds()->isPlayBuildSound);
    // No sequence was started either, so nothing is left to fire once the setting returns to 1.
    EXPECT_EQ(sounds()->SequenceCount(), 0u);
    prefs().SetInt("SoundEnable", 1);
    // 20 frames are 0.3125 s, longer than the wait, so a refused call that had been kept would
    // show up as a play.
    Step(scene(), 20, kDt);
    EXPECT_EQ(Plays("Sounds/Build"), 0);
    // The refused call must not leave the throttle engaged: the next one plays after its usual 13
    // frames.
    sounds()->PlaySoundBuild();
    Step(scene(), 13, kDt);
    EXPECT_EQ(Plays("Sounds/Build"), 1);
}

TEST_F(BuildSoundThrottle, ThePendingSoundPlaysEvenIfSoundWasTurnedOffMeanwhile) {
    sounds()->PlaySoundBuild();
    // The setting is checked when the sound is requested, not when the wait ends, so a change in
    // between does not cancel it.
    prefs().SetInt("SoundEnable", 0);
    Step(scene(), 13, kDt);
    EXPECT_EQ(Plays("Sounds/Build"), 1);
}

// The authored level scene: the settings panel gives sound on before the sound button reads.
TEST(SettingsInTheLevelScene, AFreshInstallHearsSoundAndFeelsVibration) {
    auto world = MakeWorld();
    world->scene().Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
    EXPECT_EQ(world->prefs.GetInt("SoundEnable"), 1);
    EXPECT_EQ(world->prefs.GetInt("VibrationEnable"), 1);
    EXPECT_FLOAT_EQ(world->audio.ListenerVolume(), 1.0f);
    auto* settings = world->scene().Find("Settings/Button")->GetComponent<SettingsController>();
    ASSERT_NE(settings, nullptr);
    EXPECT_FALSE(settings->isOpenSettings);
    Step(world->scene(), 2);
    // Being inactive in the hierarchy may come from a parent, so this holds while the panel is
    // shut, whatever the switch's own flag says.
    EXPECT_FALSE(world->scene().Find("Settings/Panel/Sound")->ActiveInHierarchy());  // the panel starts shut
    settings->OnClick();
    Step(world->scene(), 2);
    EXPECT_TRUE(world->scene().Find("Settings/Panel/Sound/On")->ActiveInHierarchy());
    EXPECT_FALSE(world->scene().Find("Settings/Panel/Sound/Off")->ActiveInHierarchy());
}

// Clicking through the authored panel as a player does; the choice outlives the run.
TEST(SettingsInTheLevelScene, ClickedSettingsAreStoredAndSurviveARestart) {
    // Declared before both worlds, so it is destroyed after them and the folder outlasts every use
    // of the prefs file.
    TempDir dir;
    const auto scenePath = std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json";
    {
        // The inner block destroys this world before the second one opens the same file, which
        // stands in for ending the game and starting it again.
        auto world = MakeWorld(dir / "prefs.sqlite");
        Scene& scene = world->scene();
        scene.Load(scenePath);
        Step(scene, 2);
        UiSystem* ui = UiSystem::Of(scene);
        ASSERT_NE(ui, nullptr);
                ASSERT_TRUE(ui->Click("Settings/Button"));
        Step(scene, 2);
        // Opening the panel clicks, as every press does while sound is on; turning sound off
        // and then vibration is heard no more.
        const int clicks = scene.Find("SoundManager/ClickUI")->GetComponent<AudioSource>()->PlayCount();
        EXPECT_EQ(clicks, 1);
        // Sound goes off first on purpose: the vibration press that follows must then be silent as
        // well, which the unchanged click count shows below.
        ASSERT_TRUE(ui->Click("Settings/Panel/Sound"));
        ASSERT_TRUE(ui->Click("Settings/Panel/Vibration"));
        Step(scene, 1);
        EXPECT_EQ(world->prefs.GetInt("SoundEnable"), 0);
        EXPECT_EQ(world->prefs.GetInt("VibrationEnable"), 0);
        EXPECT_FLOAT_EQ(world->audio.ListenerVolume(), 0.0f);
                EXPECT_EQ(scene.Find("SoundManager/ClickUI")->GetComponent<AudioSource>()->PlayCount(), clicks);
        EXPECT_EQ(world->haptics.ImpactCount(), 0);
    }
    // Nothing is clicked in this world, so the zeros below can come only from what the first one
    // stored.
    auto world = MakeWorld(dir / "prefs.sqlite");
    world->scene().Load(scenePath);
    EXPECT_EQ(world->prefs.GetInt("SoundEnable"), 0);
    EXPECT_EQ(world->prefs.GetInt("VibrationEnable"), 0);
    EXPECT_FLOAT_EQ(world->audio.ListenerVolume(), 0.0f);
    // The panel starts shut in this scene, so the icon's own flag is read; ActiveInHierarchy would
    // be false for either icon.
    EXPECT_TRUE(world->scene().Find("Settings/Panel/Sound/Off")->ActiveSelf());
    EXPECT_TRUE(world->scene().Find("Settings/Panel/Vibration/Off")->ActiveSelf());
}

}  // namespace
}  // namespace outpost::testing
