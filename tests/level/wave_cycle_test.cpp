/*
 * Runs WaveController through its cycle in a small scene written out below, with units that count
 * their orders and do not carry them out. A timer of 30 s ends in a wave, the wave marches the
 * active units and lists the player units as attackers, and the removal of the last attacker
 * starts the next timer. EnlistAll has to come before a wave that needs units, since it fills the
 * lists, and KillPlayerUnit stands for a death. Frames moves time on by steps of 1/60 s, so time
 * limits are tested by counting frames.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TestWorld.h"
#include "hero/MovementPlayer.h"
#include "level/WaveController.h"
#include "level/WaveTriggerController.h"
#include "monetisation/MonetisationFakes.h"
#include "platform/physics/Collider.h"
#include "platform/ui/Text.h"
#include "units/BotController.h"

namespace outpost::testing {
namespace {

// A unit that records the orders it is given.
class OrderedUnit : public BotController {
public:
    // Counts, not flags, so that a repeated order shows: a unit that survives two waves reaches
    // two marches.
    int marches = 0, instantDeaths = 0, teleports = 0, defends = 0, damageTaken = 0;
    // Set: the unit falls at once on marching out and reports its death, as a unit would.
    WaveController* diesOnMarch = nullptr;
    // The order is not passed on to BotController. With diesOnMarch set, the unit takes itself off
    // the lists while the wave is still starting, with the same three calls as KillPlayerUnit, so
    // the controller has to cope with its lists shrinking at that moment.
    void MoveToBase() override {
        ++marches;
        if (!diesOnMarch) return;
        diesOnMarch->RemoveActiveUnit(this);
        diesOnMarch->RemoveUnit(this, TypeBot::Player);
        diesOnMarch->RemoveActivePlayerUnit(this);
    }
    void DieInstantly() override { ++instantDeaths; }
    void TeleportOnPointBase() override { ++teleports; }
    void DefendMainBuild() override { ++defends; }
    void GetDamage(int damage) override { damageTaken += damage; }
    static void Reflect(Reflection<OrderedUnit>&) {}
};

constexpr float kDt = 1.0f / 60;
// The 1800 frames of a 30 s countdown. Float steps of 1/60 need not add up to exactly 30, so the
// tests run a few frames more before they look for the wave.
constexpr int kTimerFrames = 30 * 60;

// The active flags are the state before the first timer: fence up, the rest of the wave's objects
// hidden. P2 carries its collider on a child and Rock has a collider but no unit, which the kill
// volume test needs. The text must end in the brackets that close the list and the scene, because
// the last test inserts an object there.
constexpr const char* kScene = R"({ "objects": [
  { "name": "Level", "components": [
      { "type": "WaveController",
        "fence": { "ref": "Fence" }, "waveTrigger": { "ref": "KillVolume" },
        "notification1Wave": { "ref": "Note1" }, "notification2Wave": { "ref": "Note2" },
        "callForBackupWindow": { "ref": "Backup" }, "pointTeleport": { "ref": "Point" },
        "timerText": { "ref": "Timer", "component": "Text" } } ] },
  { "name": "Fence" },
  { "name": "KillVolume", "active": false,
    "components": [ { "type": "BoxCollider", "isTrigger": true }, { "type": "WaveTriggerController", "damage": 7 } ] },
  { "name": "Note1", "active": false },
  { "name": "Note2", "active": false },
  { "name": "Backup", "active": false },
  { "name": "Timer", "active": false, "components": [ { "type": "Text" } ] },
  { "name": "Point", "position": [40, 0, -12] },
  { "name": "Hero", "components": [ { "type": "MovementPlayer" } ] },
  { "name": "E1", "position": [100, 0, 0], "components": [ { "type": "OrderedUnit" } ] },
  { "name": "E2", "position": [110, 0, 0], "components": [ { "type": "OrderedUnit" } ] },
  { "name": "P1", "position": [120, 0, 0], "components": [ { "type": "OrderedUnit" } ] },
  { "name": "P2", "position": [130, 0, 0],
    "children": [ { "name": "Body", "components": [ { "type": "BoxCollider" } ] } ],
    "components": [ { "type": "OrderedUnit" } ] },
  { "name": "Rock", "position": [140, 0, 0], "components": [ { "type": "BoxCollider" } ] }
]})";

class WaveCycle : public ::testing::Test {
protected:
    void SetUp() override {
        world = MakeWorld(dir / "prefs.sqlite");
        // The scene names this type, so it has to be registered before the load.
        world->types.Register<OrderedUnit>("OrderedUnit");
        analytics = InstallRecordingAnalytics(*world);
        world->scene().LoadFromString(kScene);
        wc = world->scene().FindFirst<WaveController>();
        // One frame lets the start-up finish before the test body begins.
        Step(world->scene(), 1, kDt);
    }
    OrderedUnit* U(const char* name) { return world->scene().Find(name)->GetComponent<OrderedUnit>(); }
    bool Shown(const char* name) { return world->scene().Find(name)->ActiveSelf(); }
    std::string TimerText() { return world->scene().Find("Timer")->GetComponent<Text>()->text; }
    void Frames(int n) { Step(world->scene(), n, kDt); }
    // Both enemies and both player units have reached their rally spots.
    void EnlistAll() {
        // The order E1, E2, P1, P2 is the one the registry test expects back.
        for (const char* e : {"E1", "E2"}) {
            wc->AddAllUnits(U(e), TypeBot::Enemy);
            wc->AddActiveUnit(U(e));
        }
        for (const char* p : {"P1", "P2"}) {
            U(p)->_typeBot = TypeBot::Player;  // of the side of the lists it joins, as a trained unit is
            wc->AddAllUnits(U(p), TypeBot::Player);
            wc->AddActiveUnit(U(p));
            // A player unit is now in three lists and an enemy in two, so its death has to be
            // reported to all three.
            wc->AddActivePlayerUnit(U(p));
        }
    }
    // The death by damage of a player unit, as the unit reports it.
    void KillPlayerUnit(const char* name) {
        // Between them these calls also take the unit off the attackers, and for the last attacker
        // they start the next timer. A test that kills both units must therefore expect a running
        // timer.
        wc->RemoveActiveUnit(U(name));
        wc->RemoveUnit(U(name), TypeBot::Player);
        wc->RemoveActivePlayerUnit(U(name));
    }
    // Plain pointers in list order, so that comparing vectors checks the order and the duplicates
    // as well as the members.
    static std::vector<BotController*> Units(const std::vector<Ref<BotController>>& list) {
        std::vector<BotController*> out;
        for (const auto& r : list) out.push_back(r.Get());
        return out;
    }
    int LevelStarts() {
        int n = 0;
        for (const auto& e : analytics->Events()) n += e.name == "level_start";
        return n;
    }

    TempDir dir;
    std::unique_ptr<World> world;
    RecordingAnalytics* analytics = nullptr;
    // Points into the loaded scene and is not owned here.
    WaveController* wc = nullptr;
};

TEST_F(WaveCycle, RegistriesKeepInsertionOrderAndAttackersAreAppendedEachWave) {
    EnlistAll();
    wc->AddAllUnits(U("P1"), static_cast<TypeBot>(5));  // no such side: ignored
    wc->RemoveUnit(U("P1"), static_cast<TypeBot>(5));
    EXPECT_EQ(Units(wc->allEnemyUnits), (std::vector<BotController*>{U("E1"), U("E2")}));
    // P1 is neither listed twice nor missing, so both calls with side 5 left the lists alone.
    EXPECT_EQ(Units(wc->allPlayerUnits), (std::vector<BotController*>{U("P1"), U("P2")}));
    EXPECT_EQ(Units(wc->activeUnits), (std::vector<BotController*>{U("E1"), U("E2"), U("P1"), U("P2")}));
    EXPECT_EQ(Units(wc->activePlayerUnits), (std::vector<BotController*>{U("P1"), U("P2")}));

    wc->StartWave();
    wc->StartWave();  // the next wave starts while both survive
    EXPECT_EQ(Units(wc->attackPlayerUnits), (std::vector<BotController*>{U("P1"), U("P2"), U("P1"), U("P2")}));

    nlohmann::json dump;
    wc->DumpState(dump);
    // The dump gives the length of each list. The attackers come to 4 because two units were
    // listed by two waves.
    const auto& d = dump["waveController"];
    EXPECT_EQ(d["allEnemyUnits"], 2);
    EXPECT_EQ(d["allPlayerUnits"], 2);
    EXPECT_EQ(d["activeUnits"], 4);
    EXPECT_EQ(d["activePlayerUnits"], 2);
    EXPECT_EQ(d["attackPlayerUnits"], 4);
    EXPECT_EQ(d["isStartWave"], true);
    EXPECT_EQ(d["isStartTimer"], false);
}

TEST_F(WaveCycle, AnAttackerListedByTwoWavesLeavesWithItsDeathAndTheNextTimerStarts) {
    EnlistAll();
    wc->StartWave();
    wc->StartWave();
    KillPlayerUnit("P2");
    // From P1, P2, P1, P2 both entries of P2 must go. If one stayed behind, the list could not
    // become empty and the next timer would not start.
    EXPECT_EQ(Units(wc->attackPlayerUnits), (std::vector<BotController*>{U("P1"), U("P1")}));
    EXPECT_FALSE(wc->isStartTimer);
    KillPlayerUnit("P1");
    EXPECT_TRUE(wc->attackPlayerUnits.empty());
    EXPECT_TRUE(wc->isStartTimer);
    EXPECT_TRUE(wc->isStartWave);  // the timer runs during the wave
    EXPECT_EQ(Units(wc->activeUnits), (std::vector<BotController*>{U("E1"), U("E2")}));
}

TEST_F(WaveCycle, TheTimerCountsDownWithOneDecimalAndEndsInAWave) {
    EXPECT_FALSE(world->prefs.HasKey("IsActiveWave"));
    wc->StartTimerWave(false, 0);
    EXPECT_TRUE(wc->isStartTimer);
    EXPECT_FALSE(wc->isStartWave);
    EXPECT_FALSE(Shown("Fence"));
    EXPECT_EQ(world->prefs.GetInt("IsActiveWave"), 1);
    EXPECT_TRUE(Shown("Timer"));

    // The countdown's first step runs with the start, so k frames later 30 - (k + 1) dt remain.
    Frames(60);
    EXPECT_EQ(TimerText(), "Next Wave 29.0");  // 28.98
    EXPECT_FALSE(Shown("KillVolume"));
    Frames(5);
    EXPECT_EQ(TimerText(), "Next Wave 28.9");

    wc->StartTimerWave(false, 0);  // a running timer ignores it
    // After 65 frames 66 steps have run, which leaves 28.9 s; a restart would have put the timer
    // back to 30.
    EXPECT_NEAR(wc->timer, 30.0f - 66 * kDt, 1e-3);

    // Frame 1195 leaves 30 - 1196 / 60 = 10.07 s, still above the limit of 10; twenty frames later
    // 9.73 s are left and the window is open.
    Frames(1195 - 65);
    EXPECT_FALSE(Shown("Backup"));
    Frames(20);
    EXPECT_TRUE(Shown("Backup"));  // under 10 s
    EXPECT_TRUE(wc->isActivateBackupWindow);

    Frames(kTimerFrames - 1215 + 5);
    EXPECT_FALSE(wc->isStartTimer);
    EXPECT_TRUE(wc->isStartWave);
    EXPECT_FALSE(wc->isActivateBackupWindow);
    EXPECT_FALSE(Shown("Backup"));
    EXPECT_FALSE(Shown("Timer"));
    // The hidden label keeps its last text, which has to be zero even if the final step goes below
    // it.
    EXPECT_EQ(TimerText(), "Next Wave 0.0");
    EXPECT_TRUE(Shown("Note1"));
    EXPECT_TRUE(Shown("Note2"));
    // The wave began a few frames before this wait, so the two seconds of Note1 are over, while
    // Note2 stays up.
    Frames(2 * 60);
    EXPECT_FALSE(Shown("Note1"));
    EXPECT_TRUE(Shown("Note2"));
}

TEST_F(WaveCycle, ABreakHoldsTheCountdownBack) {
    // A break of one second: 30 frames are half of it and 70 frames are past it. Until it ends the
    // timer stays full and its label hidden.
    wc->StartTimerWave(true, 1.0f);
    Frames(30);
    EXPECT_FALSE(Shown("Timer"));
    EXPECT_FLOAT_EQ(wc->timer, 30.0f);
    Frames(40);
    EXPECT_TRUE(Shown("Timer"));
    EXPECT_LT(wc->timer, 30.0f);
}

TEST_F(WaveCycle, AWaveMarchesTheActiveUnitsAndAWinEndsIt) {
    EnlistAll();
    // Set by hand so that the march has something to clear.
    U("P1")->isDefendBase = true;
    wc->StartWave();
    for (const char* u : {"E1", "E2", "P1", "P2"}) EXPECT_EQ(U(u)->marches, 1) << u;
    EXPECT_FALSE(U("P1")->isDefendBase);
    EXPECT_TRUE(wc->isStartWave);

    wc->EndWave();
    EXPECT_FALSE(wc->isStartWave);
    for (const char* e : {"E1", "E2"}) EXPECT_EQ(U(e)->instantDeaths, 1) << e;
    for (const char* p : {"P1", "P2"}) EXPECT_EQ(U(p)->teleports, 1) << p;
    // OrderedUnit only counts DieInstantly and reports no death, so EndWave itself must have
    // emptied this list.
    EXPECT_TRUE(wc->allEnemyUnits.empty());
    EXPECT_EQ(Units(wc->activeUnits), (std::vector<BotController*>{U("P1"), U("P2")}));
    EXPECT_EQ(Units(wc->activePlayerUnits), (std::vector<BotController*>{U("P1"), U("P2")}));
}

TEST_F(WaveCycle, DamageToAHeadquartersCallsOnlyItsSide) {
    EnlistAll();
    wc->DefendMainBuild(TypeBuildings::Enemy);
    EXPECT_EQ(U("E1")->defends + U("E2")->defends, 2);
    EXPECT_EQ(U("P1")->defends + U("P2")->defends, 0);
    wc->DefendMainBuild(TypeBuildings::Player);
    // The counts add up over both calls; the player units stood at 0 after the first, so these 2
    // come from the second.
    EXPECT_EQ(U("P1")->defends + U("P2")->defends, 2);
}

TEST_F(WaveCycle, TheTeleportMovesTheHeroAfterThreeSecondsAndFreesItOneSecondLater) {
    auto* hero = world->scene().FindFirst<MovementPlayer>();
    wc->TeleportHero();
    // One frame short of 3 s. The hero stays free to move during the wait, and is held from the
    // frame that moves it.
    Frames(179);
    EXPECT_TRUE(hero->isCanMove);
    EXPECT_NE(hero->transform().Position(), Vec3(40, 0, -12));
    Frames(1);
    EXPECT_FALSE(hero->isCanMove);
    EXPECT_EQ(hero->transform().Position(), Vec3(40, 0, -12));
    Frames(60);
    EXPECT_TRUE(hero->isCanMove);
}

// A timer that starts takes down only the timer before it: the teleport and the wave
// notification under way finish.
TEST_F(WaveCycle, AStartingTimerLeavesTheOtherSequencesRunning) {
    auto* hero = world->scene().FindFirst<MovementPlayer>();
    EnlistAll();
    wc->StartTimerWave(false, 0);
    Frames(kTimerFrames + 5);
    ASSERT_TRUE(Shown("Note1"));
    // Started while Note1 is still up, so two sequences are under way when the next timer begins.
    wc->TeleportHero();
    KillPlayerUnit("P1");
    KillPlayerUnit("P2");  // the wave's last attacker: the next timer starts
    ASSERT_TRUE(wc->isStartTimer);
    Frames(2 * 60);
    EXPECT_FALSE(Shown("Note1"));
    EXPECT_FALSE(Shown("Note2"));  // the new timer hid it
    // This makes 180 frames since TeleportHero, the 3 s at which the hero is moved; the last 60
    // cover the second it is held.
    Frames(60);
    EXPECT_EQ(hero->transform().Position(), Vec3(40, 0, -12));
    Frames(60);
    EXPECT_TRUE(hero->isCanMove);
}

// The timer that has just run out starts the wave; a unit lost on the march starts the next
// timer from inside it.
TEST_F(WaveCycle, AUnitLostAsTheWaveStartsBringsTheNextTimerAtOnce) {
    EnlistAll();
    U("P1")->diesOnMarch = wc;
    U("P2")->diesOnMarch = wc;
    wc->StartTimerWave(false, 0);
    Frames(kTimerFrames + 5);
    EXPECT_TRUE(wc->isStartWave);
    // The old countdown and the new one share this flag and the label, so the ending of the old
    // one must not switch off what the new one has just switched on.
    EXPECT_TRUE(wc->isStartTimer);
    EXPECT_TRUE(wc->attackPlayerUnits.empty());
    EXPECT_TRUE(Shown("Timer"));
    EXPECT_TRUE(Shown("Note1"));
    Frames(2 * 60);
    EXPECT_FALSE(Shown("Note1"));
    Frames(kTimerFrames);
    EXPECT_FALSE(wc->isStartTimer);  // the second timer ran out in its turn
    // One march for each wave. Both player units are gone, so the second wave has no attacker
    // whose death could start a third timer.
    EXPECT_EQ(U("E1")->marches, 2);
}

TEST_F(WaveCycle, LevelStartIsReportedOncePerLevel) {
    // Written after the start-up has run, so the 6 and 9 in the event must be read from the store
    // later than that.
    world->prefs.SetInt("NumberWave", 6);
    world->prefs.SetInt("AllAttempts", 9);
    EnlistAll();
    wc->StartTimerWave(false, 0);
    Frames(kTimerFrames + 5);
    ASSERT_TRUE(wc->isStartWave);
    KillPlayerUnit("P1");
    KillPlayerUnit("P2");
    ASSERT_TRUE(wc->isStartTimer);
    // Two timers have started by now, but both within level 6, so the second adds no event.
    EXPECT_EQ(LevelStarts(), 1);
    for (const auto& e : analytics->Events()) {
        if (e.name != "level_start") continue;
        EXPECT_EQ(*e.params.Find("level_number"), AnalyticsValue(6));
        EXPECT_EQ(*e.params.Find("level_name"), AnalyticsValue(std::string("01_name")));
        EXPECT_EQ(*e.params.Find("level_count"), AnalyticsValue(9));
        EXPECT_EQ(*e.params.Find("level_loop"), AnalyticsValue(1));
    }
}

// A barracks complete at load starts the timer from its enable hook, before the level
// controller's start-up has read the store.
class EarlyTimerStart : public Component {
public:
    void OnEnable() override {
        if (auto* wc = scene().FindFirst<WaveController>()) wc->StartTimerWave(false, 0);
    }
    static void Reflect(Reflection<EarlyTimerStart>&) {}
};

// Does without the WaveCycle fixture, whose SetUp loads the scene before a test body could fill
// the store.
TEST(WaveCycleAtLoad, ATimerStartedBeforeTheStartUpReportsTheStoredLevelAndAttempts) {
    TempDir dir;
    auto world = MakeWorld(dir / "prefs.sqlite");
    world->types.Register<OrderedUnit>("OrderedUnit");
    world->types.Register<EarlyTimerStart>("EarlyTimerStart");
    auto* analytics = InstallRecordingAnalytics(*world);
    world->prefs.SetInt("NumberWave", 4);
    world->prefs.SetInt("AllAttempts", 11);
    std::string scene = kScene;
    // The last closing brackets end the object list and the scene, so the text goes in just before
    // them, its leading comma continuing the list after Rock.
    scene.insert(scene.rfind("]}"), R"(, { "name": "Barracks", "components": [ { "type": "EarlyTimerStart" } ] })");
    world->scene().LoadFromString(scene);
    auto* wc = world->scene().FindFirst<WaveController>();
    // Checked before the first step: the hook has found the controller during the load. Otherwise
    // the rest would say nothing about an early timer.
    ASSERT_TRUE(wc->isStartTimer);
    Step(world->scene(), 2, kDt);
    EXPECT_TRUE(wc->isStartTimer);  // the start-up keeps it running
    EXPECT_EQ(wc->allAttempts, 11);
    int starts = 0;
    for (const auto& e : analytics->Events()) {
        if (e.name != "level_start") continue;
        ++starts;
        EXPECT_EQ(*e.params.Find("level_number"), AnalyticsValue(4));
        EXPECT_EQ(*e.params.Find("level_count"), AnalyticsValue(11));
    }
    EXPECT_EQ(starts, 1);
}

TEST_F(WaveCycle, TheKillVolumeHitsAUnitOncePerEntry) {
    auto* volume = world->scene().Find("KillVolume")->GetComponent<WaveTriggerController>();
    Collider& body = *world->scene().Find("P2/Body")->GetComponent<Collider>();
    // The handlers are called directly, so the volume can stay inactive and no physics has to run.
    volume->OnTriggerEnter(body);
    volume->OnTriggerExit(body);
    volume->OnTriggerEnter(body);
    volume->OnTriggerEnter(*world->scene().Find("Rock")->GetComponent<Collider>());
    // Two entries at 7 each. The collider sits on the child Body, yet the damage must reach the
    // unit on its parent, and Rock, which has no unit, must be passed over.
    EXPECT_EQ(U("P2")->damageTaken, 14);
}

}  // namespace
}  // namespace outpost::testing
