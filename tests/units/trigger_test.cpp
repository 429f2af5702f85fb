/*
 * A relay turns bodies entering and leaving into two delayed events, and these tests check when
 * each is raised and what the inside flag says. Most of them hand the contacts to the relay
 * directly, by way of a short script that mixes contacts with waits, so timing is exact to the
 * frame. Probe objects count the events. The last test uses the physics instead, with a body moved
 * into the volume and out again.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "TestWorld.h"
#include "platform/Probe.h"
#include "platform/physics/Collider.h"
#include "units/Trigger.h"

namespace outpost::testing {
namespace {

// The kinds of body a relay may filter on.
class Body : public Component {
public:
    static void Reflect(Reflection<Body>&) {}
};
// Body B carries this kind. It passes a filter whose sample is the base kind, but a sample of this
// kind turns the plain base away.
class DerivedBody : public Body {
public:
    static void Reflect(Reflection<DerivedBody>& r) { r.Base<Body>(); }
};
// Shares no base with the others except Component, so the filter should ignore it both on entering
// and on leaving.
class Stranger : public Component {
public:
    static void Reflect(Reflection<Stranger>&) {}
};

constexpr float kDt = 1.0f / 64;  // enter delay 0.5 s = 32 frames, exit delay 0.25 s = 16 frames

// The bodies stand far apart and have no rigid bodies, so the physics raises nothing: the
// tests deliver the contacts themselves.
constexpr const char* kScene = R"({ "objects": [
  { "name": "Sample", "position": [500, 0, 0], "components": [ { "type": "Body" } ] },
  { "name": "Zone", "components": [
      { "type": "BoxCollider", "isTrigger": true },
      { "type": "Trigger", "triggerInstance": { "ref": "Sample", "component": "Body" },
        "enterInvokeTime": 0.5, "exitInvokeTime": 0.25,
        "onTriggerEnter": [ { "target": "Enter", "component": "Probe", "method": "Ping" } ],
        "onTriggerExit": [ { "target": "Exit", "component": "Probe", "method": "Ping" } ] } ] },
  { "name": "Enter", "components": [ { "type": "Probe" } ] },
  { "name": "Exit", "components": [ { "type": "Probe" } ] },
  { "name": "A", "position": [100, 0, 0], "components": [ { "type": "BoxCollider" }, { "type": "Body" } ] },
  { "name": "B", "position": [200, 0, 0], "components": [ { "type": "BoxCollider" }, { "type": "DerivedBody" } ] },
  { "name": "C", "position": [300, 0, 0], "components": [ { "type": "BoxCollider" }, { "type": "Stranger" } ] }
]})";

class Relay : public ::testing::Test {
protected:
    void SetUp() override {
        world = MakeWorld();
        RegisterProbes(*world);
        world->types.Register<Body>("Body");
        world->types.Register<DerivedBody>("DerivedBody");
        world->types.Register<Stranger>("Stranger");
        world->scene().LoadFromString(kScene);
        trigger = world->scene().Find("Zone")->GetComponent<Trigger>();
        // One frame passes before any contact, so the counts in the scripts start from a scene
        // that is already running.
        Step(world->scene(), 1, kDt);
    }
    // The object must exist and have a collider, as the result is used without a check; A, B and C
    // do.
    Collider& Of(const std::string& name) { return *world->scene().Find(name)->GetComponent<Collider>(); }
    int Calls(const char* probe) { return world->scene().Find(probe)->GetComponent<Probe>()->calls; }
    // "+A" A enters, "-B" B leaves, a number waits that many frames.
    void Run(const std::string& script) {
        // Contacts take no time of their own, so "+A +B" both fall in the same frame. In "+A 40 -A
        // 16" the enter event comes at frame 32, A leaves at 40, and the exit event comes at 56.
        std::istringstream in(script);
        for (std::string token; in >> token;) {
            if (token[0] == '+')
                trigger->OnTriggerEnter(Of(token.substr(1)));
            else if (token[0] == '-')
                trigger->OnTriggerExit(Of(token.substr(1)));
            else
                Step(world->scene(), std::stoi(token), kDt);
        }
    }
    std::unique_ptr<World> world;
    Trigger* trigger = nullptr;
};

struct DebounceCase {
    const char* name;
    const char* script;
    int enters, exits;
    bool inside;
};

class RelayDebounce : public Relay, public ::testing::WithParamInterface<DebounceCase> {};

TEST_P(RelayDebounce, EventsFollowTheDebounceTable) {
    const DebounceCase& c = GetParam();
    Run(c.script);
    EXPECT_EQ(Calls("Enter"), c.enters);
    EXPECT_EQ(Calls("Exit"), c.exits);
    // The flag turns when the event is due and not at the contact: it is still true 15 frames
    // after a leave and false at 16.
    EXPECT_EQ(trigger->isEntered, c.inside);
}

// The relay holds one state, not a count of bodies, so one of two leaving is enough to raise the
// exit, and B leaving cancels the enter that A began. In "+A 20 +B 31" the second entry moves the
// due frame from 32 to 52, and the script stops at 51. In "+A 10 -C 22" the stranger changes
// nothing, so the event still comes at frame 32.
INSTANTIATE_TEST_SUITE_P(
    Table, RelayDebounce,
    ::testing::Values(DebounceCase{"EnterFiresAfterItsDelay", "+A 31", 0, 0, false},
                      DebounceCase{"EnterFiresAtItsDelay", "+A 32", 1, 0, true},
                      DebounceCase{"EnterAndLeaveWithinTheDelayRaisesNothing", "+A 20 -A 100", 0, 0, false},
                      DebounceCase{"LeaveAndReturnWithinTheExitDelayRaisesNothing", "+A 40 -A 10 +A 100", 1,
                                   0, true},
                      DebounceCase{"ExitFiresAfterItsDelay", "+A 40 -A 15", 1, 0, true},
                      DebounceCase{"ExitFiresAtItsDelay", "+A 40 -A 16", 1, 1, false},
                      DebounceCase{"OneOfTwoLeavingFiresExitAnyway", "+A +B 40 -A 16", 1, 1, false},
                      DebounceCase{"AQualifyingExitCancelsAPendingEnter", "+A 10 -B 100", 0, 0, false},
                      DebounceCase{"ASecondEntryRestartsTheEnterDelay", "+A 20 +B 31", 0, 0, false},
                      DebounceCase{"ARestartedEnterFiresOnce", "+A 20 +B 32 100", 1, 0, true},
                      DebounceCase{"AnEntryWhileInsideChangesNothing", "+A 40 +B 100", 1, 0, true},
                      DebounceCase{"AnExitWhileOutsideChangesNothing", "-A 100", 0, 0, false},
                      DebounceCase{"AStrangerDoesNotCount", "+C 100", 0, 0, false},
                      DebounceCase{"AStrangerLeavingDoesNotCancel", "+A 10 -C 22", 1, 0, true},
                      DebounceCase{"InAndOutTwice", "+A 40 -A 20 +A 40 -A 20", 2, 2, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Relay, ARelayWithoutListenersStillTracksInsideAndOutside) {
    // With no one to call, the flag must still turn on time, since it can be read by itself.
    trigger->onTriggerEnter.listeners.clear();
    trigger->onTriggerExit.listeners.clear();
    Run("+A 32");
    EXPECT_TRUE(trigger->isEntered);
    Run("-A 16");
    EXPECT_FALSE(trigger->isEntered);
}

TEST_F(Relay, ADerivedSampleLetsOnlyItsOwnKindCount) {
    trigger->triggerInstance = world->scene().Find("B")->GetComponent<DerivedBody>();
    // 100 frames are far more than the enter delay of 32, so silence means that A was refused, not
    // that it is late.
    Run("+A 100");
    EXPECT_EQ(Calls("Enter"), 0);
    Run("+B 32");
    EXPECT_EQ(Calls("Enter"), 1);
}

TEST_F(Relay, TheFilterOutlivesItsSample) {
    world->scene().Destroy(world->scene().Find("Sample"));
    Step(world->scene(), 1, kDt);
    // The reference is empty by now, so what the relay filters on must have been kept apart from
    // it.
    ASSERT_FALSE(trigger->triggerInstance);
    // C arrives after the enter event and leaves at once. If the filter had lapsed with its
    // sample, that leave would raise an exit within the 100 frames.
    Run("+A 32 +C -C 100");
    EXPECT_EQ(Calls("Enter"), 1);
    EXPECT_TRUE(trigger->isEntered);
}

}  // namespace
}  // namespace outpost::testing

namespace outpost::testing {
namespace {

// The relay on real contacts: a kinematic body walks into the volume and out again.
TEST(RelayOnPhysics, ABodyWalkingInAndOutRaisesBothEventsAfterTheirDelays) {
    auto world = MakeWorld();
    RegisterProbes(*world);
    world->types.Register<Body>("Body");
    // The two events add 1 and 100 to the same number, so one reading tells which came and how
    // often: 1 after the enter, 101 after both, 2 after a doubled enter.
    world->scene().LoadFromString(R"({ "objects": [
      { "name": "Zone", "components": [
          { "type": "BoxCollider", "isTrigger": true, "size": [4, 4, 4] },
          { "type": "Trigger", "triggerInstance": { "ref": "Walker", "component": "Body" },
            "enterInvokeTime": 0.5, "exitInvokeTime": 0.25,
            "onTriggerEnter": [ { "target": "Log", "component": "Probe", "method": "Add", "args": [1] } ],
            "onTriggerExit": [ { "target": "Log", "component": "Probe", "method": "Add", "args": [100] } ] } ] },
      { "name": "Log", "components": [ { "type": "Probe" } ] },
      { "name": "Walker", "position": [20, 0, 0], "components": [
          { "type": "RigidBody", "isKinematic": true, "useGravity": false },
          { "type": "BoxCollider", "size": [1, 1, 1] }, { "type": "Body" } ] }
    ]})");
    Scene& scene = world->scene();
    auto* trigger = scene.Find("Zone")->GetComponent<Trigger>();
    auto* log = scene.Find("Log")->GetComponent<Probe>();
    SceneObject* walker = scene.Find("Walker");
    Step(scene, 5);
    walker->transform.SetPosition({0, 0, 0});
    Step(scene, 20);  // inside for about 0.3 s: not yet
    EXPECT_EQ(log->calls, 0);
    // 45 frames inside in all, about 0.75 s, which is past the enter delay of 0.5 s.
    Step(scene, 25);
    EXPECT_EQ(log->calls, 1);
    EXPECT_TRUE(trigger->isEntered);
    // The walker is set down far outside the volume, whose sides are 2 m from its centre. The 30
    // frames that follow, about half a second, cover the exit delay of 0.25 s.
    walker->transform.SetPosition({20, 0, 0});
    Step(scene, 30);
    EXPECT_EQ(log->calls, 101);
    EXPECT_FALSE(trigger->isEntered);
}

}  // namespace
}  // namespace outpost::testing
