#include <gtest/gtest.h>

#include <map>
#include <string>

#include "../TestWorld.h"
#include "Probe.h"
#include "platform/animation/Animator.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Collider.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/scene/Reflection.h"

namespace outpost::testing {
namespace {

// --- a component spawned during a frame starts before its first contact -----------------

// A projectile whose damage is set at start-up, as the game's are.
class Shot : public Component {
public:
    // The value before start-up differs from the one OnStart sets, so a recorded 1 reveals a
    // contact that came too early.
    int damage = 1;
    std::vector<int> hits;  // the damage each contact would deal
    void OnStart() override { damage = 25; }
    void OnTriggerEnter(Collider&) override { hits.push_back(damage); }
    void OnCollisionEnter(const Collision&) override { hits.push_back(damage); }
};

// The order must match the name table in StartCaseName, which is indexed by these values.
enum class SpawnFrom { Frame, PhysicsStep, Sequence, LateFrame, Contact, AnimationEvent };

// Spawns one shot into the target, from the hook the case names.
class Gun : public Component {
public:
    SpawnFrom from = SpawnFrom::Frame;
    bool trigger = false;
    bool armed = false;
    // Filled by the first spawn and also read as the guard against a second one.
    Ref<Shot> shot;

    // The sequence starts in every case and waits for arming; SpawnIf later discards it unless the
    // case asks for it.
    void OnStart() override { StartSequence(Aim()); }
    void OnFrame() override { SpawnIf(SpawnFrom::Frame); }
    void OnPhysicsStep() override { SpawnIf(SpawnFrom::PhysicsStep); }
    void OnLateFrame() override { SpawnIf(SpawnFrom::LateFrame); }
    void OnTriggerEnter(Collider&) override { SpawnIf(SpawnFrom::Contact); }
    void Fire() { SpawnIf(SpawnFrom::AnimationEvent); }  // bound to the clip's event

    // The string must equal the clip event's "method" in the scene text, which is how the event
    // finds Fire.
    static void Reflect(Reflection<Gun>& r) { r.Method("Fire", &Gun::Fire); }

private:
    Sequence Aim() {
        co_await WaitUntil([this] { return armed; });
        SpawnIf(SpawnFrom::Sequence);
    }
    void SpawnIf(SpawnFrom hook) {
        // Every hook calls in on every occasion, so this line selects the case. With from set to
        // LateFrame, the calls from OnFrame and OnPhysicsStep return here, and once shot is set
        // later LateFrame calls do too.
        if (!armed || hook != from || shot) return;
        // Neither the shot nor the target is given a position, so the sphere begins inside the
        // target's box and needs no flight to make contact.
        SceneObject* o = scene().CreateObject("Shot");
        auto* body = o->AddComponent<RigidBody>();
        body->useGravity = false;
        body->isKinematic = trigger;  // a kinematic trigger, or a dynamic body that collides
        auto* sphere = o->AddComponent<SphereCollider>();
        sphere->radius = 0.5f;
        sphere->isTrigger = trigger;
        shot = o->AddComponent<Shot>();
        // Activation comes last, after the body, the collider and the Shot are in place and
        // configured.
        scene().Activate(*o);
    }
};

struct StartCase {
    SpawnFrom from;
    bool trigger;
};

std::string StartCaseName(const ::testing::TestParamInfo<StartCase>& info) {
    // Indexed by the enum's value: SpawnFrom::Sequence is 2, so with trigger set the case is
    // called "SequenceTrigger". Test names may hold only letters, digits and underscores.
    static const char* names[] = {"Frame", "PhysicsStep", "Sequence", "LateFrame", "Contact", "AnimationEvent"};
    return std::string(names[static_cast<int>(info.param.from)]) + (info.param.trigger ? "Trigger" : "Collision");
}

class StartBeforeContact : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartBeforeContact, TheSpawnedShotHasStartedBeforeItsFirstHit) {
    auto world = MakeWorld();
    // The type must be registered before loading, because the scene text names it.
    world->types.Register<Gun>("Gun");
    Scene& scene = world->scene();
    // The gun's own sensor stands far away in a zone that wakes up when the case begins.
    scene.LoadFromString(R"({ "objects": [
      { "name": "Target", "components": [ { "type": "BoxCollider", "size": [2, 2, 2] } ] },
      { "name": "Gun", "position": [40, 0, 0], "components": [
          { "type": "Gun" },
          { "type": "RigidBody", "isKinematic": true },
          { "type": "SphereCollider", "radius": 0.5, "isTrigger": true },
          { "type": "Animation", "playOnEnable": false,
            "clip": { "length": 1, "events": [ { "time": 0.01, "component": "Gun", "method": "Fire" } ] } } ] },
      { "name": "Zone", "position": [40, 0, 0], "active": false,
        "components": [ { "type": "BoxCollider", "size": [2, 2, 2] } ] } ] })");
    Gun* gun = scene.Find("Gun")->GetComponent<Gun>();
    gun->from = GetParam().from;
    gun->trigger = GetParam().trigger;
    // Unarmed frames let the gun start and its sequence reach the wait, so what follows tests the
    // shot's start-up and not the gun's.
    Step(scene, 2, 0.02f);
    gun->armed = true;
    // The zone shares the gun's position, so waking it gives the gun's sensor a contact. This
    // happens in every case, but only Contact acts on it. The shot appears 40 units away and does
    // not touch the zone.
    scene.Find("Zone")->SetActive(true);
    // The event at 0.01 s falls within the first 0.04 s frame; Fire is ignored unless the case is
    // AnimationEvent.
    scene.Find("Gun")->GetComponent<Animation>()->Play();
    // A shot spawned in a frame's first step can meet the target in its second, so a start-up left
    // until the next frame would come too late.
    Step(scene, 4, 0.04f);  // two fixed steps a frame
    ASSERT_TRUE(gun->shot);
    EXPECT_TRUE(gun->shot->IsStarted());
    // Without this check a shot that never touched the target would make the next line read an
    // empty vector.
    ASSERT_FALSE(gun->shot->hits.empty());
    EXPECT_EQ(gun->shot->hits.front(), 25) << "a hook ran before the shot's start-up";
}

// Six hooks times two kinds of contact give twelve cases.
INSTANTIATE_TEST_SUITE_P(
    Table, StartBeforeContact,
    ::testing::Values(StartCase{SpawnFrom::Frame, true}, StartCase{SpawnFrom::Frame, false},
                      StartCase{SpawnFrom::PhysicsStep, true}, StartCase{SpawnFrom::PhysicsStep, false},
                      StartCase{SpawnFrom::Sequence, true}, StartCase{SpawnFrom::Sequence, false},
                      StartCase{SpawnFrom::LateFrame, true}, StartCase{SpawnFrom::LateFrame, false},
                      StartCase{SpawnFrom::Contact, true}, StartCase{SpawnFrom::Contact, false},
                      StartCase{SpawnFrom::AnimationEvent, true}, StartCase{SpawnFrom::AnimationEvent, false}),
    StartCaseName);

// --- what a hook does to the scene never breaks the walk that called it -------------------

// How many times each object's witness was reached by each walk: "W2 disable", "W0 frame".
struct Visits {
    std::map<std::string, int> count;
};

// Stands beside the actor and counts every walk that reaches it.
class Witness : public Component {
public:
    // Gives each witness a sequence of its own, so the walk over sequences can be counted like the
    // others.
    void OnStart() override { StartSequence(EveryFrame()); }
    void OnFrame() override { Visit("frame"); }
    void OnDisable() override { Visit("disable"); }
    void OnDestroy() override { Visit("destroy"); }
    void OnTriggerEnter(Collider&) override { Visit("trigger"); }
    void Mark() { Visit("mark"); }  // bound to the button and to its clip's event

    static void Reflect(Reflection<Witness>& r) { r.Method("Mark", &Witness::Mark); }

private:
    Sequence EveryFrame() {
        for (;;) {
            // Waiting comes before counting, so a visit stands for a resumption in a later frame
            // and not for the start of the sequence.
            co_await NextFrame();
            Visit("sequence");
        }
    }
    // A missing key starts at 0 and becomes 1. The counts live in the world and not in the
    // witness, so they can still be read after the witness is destroyed.
    void Visit(const char* walk) { ++world().AppState<Visits>().count[object().name + " " + walk]; }
};

enum class Hook { Disable, Destroy, TriggerEnter, ButtonClick, Predicate, AnimationEvent };
enum class Action { DestroyOwnObject, StopAllSequences, DeactivateParent, InstantiateUnderEarlier, ReloadScene };

// Does the case's action once, from the case's hook.
class Actor : public Component {
public:
    Hook hook = Hook::Disable;
    Action action = Action::DestroyOwnObject;
    bool armed = false;
    bool acted = false;
    int actionsDone = 0;  // written after the action: an actor freed under its own hook is caught

    void OnStart() override { StartSequence(Watch()); }
    void OnDisable() override { ActIf(Hook::Disable); }
    void OnDestroy() override { ActIf(Hook::Destroy); }
    void OnTriggerEnter(Collider&) override { ActIf(Hook::TriggerEnter); }
    void Clicked() { ActIf(Hook::ButtonClick); }
    void Event() { ActIf(Hook::AnimationEvent); }

    // These strings are the method names used by the button and the clip in kGroup.
    static void Reflect(Reflection<Actor>& r) {
        r.Method("Clicked", &Actor::Clicked);
        r.Method("Event", &Actor::Event);
    }

private:
    Sequence Watch() {
        co_await WaitUntil([this] {
            ActIf(Hook::Predicate);
            return false;
        });
    }
    void ActIf(Hook h) {
        if (!armed || acted || h != hook) return;
        acted = true;
        switch (action) {
            case Action::DestroyOwnObject: scene().DestroyImmediate(&object()); break;
            case Action::StopAllSequences: StopAllSequences(); break;
            case Action::DeactivateParent: object().Parent()->SetActive(false); break;
            case Action::InstantiateUnderEarlier: {
                SceneObject* o = scene().CreateObject("Newcomer", scene().Find("Group/W0"));
                o->AddComponent<Witness>();
                scene().Activate(*o);
                break;
            }
            case Action::ReloadScene: scene().ReloadNow(); break;
        }
        ++actionsDone;
    }
};

// A canvas of four siblings standing in a trigger zone that wakes on demand; the actor is the
// second. Each has a clip whose event fires at once when played; the actor's button calls the
// actor, then the three witnesses.
constexpr const char* kGroup = R"({ "objects": [
  { "name": "Zone", "active": false, "components": [ { "type": "BoxCollider", "size": [4, 4, 4] } ] },
  { "name": "Group", "components": [ { "type": "Canvas" } ], "children": [
    { "name": "W0", "components": [ { "type": "Witness" }, { "type": "RigidBody", "isKinematic": true },
        { "type": "SphereCollider", "radius": 0.5, "isTrigger": true },
        { "type": "Animation", "playOnEnable": false,
          "clip": { "length": 1, "events": [ { "time": 0.01, "component": "Witness", "method": "Mark" } ] } } ] },
    { "name": "W1", "components": [ { "type": "Actor" }, { "type": "RigidBody", "isKinematic": true },
        { "type": "SphereCollider", "radius": 0.5, "isTrigger": true },
        { "type": "Animation", "playOnEnable": false,
          "clip": { "length": 1, "events": [ { "time": 0.01, "component": "Actor", "method": "Event" } ] } },
        { "type": "Image" },
        { "type": "Button", "onClick": [
            { "target": "Group/W1", "component": "Actor", "method": "Clicked" },
            { "target": "Group/W0", "component": "Witness", "method": "Mark" },
            { "target": "Group/W2", "component": "Witness", "method": "Mark" },
            { "target": "Group/W3", "component": "Witness", "method": "Mark" } ] } ] },
    { "name": "W2", "components": [ { "type": "Witness" }, { "type": "RigidBody", "isKinematic": true },
        { "type": "SphereCollider", "radius": 0.5, "isTrigger": true },
        { "type": "Animation", "playOnEnable": false,
          "clip": { "length": 1, "events": [ { "time": 0.01, "component": "Witness", "method": "Mark" } ] } } ] },
    { "name": "W3", "components": [ { "type": "Witness" }, { "type": "RigidBody", "isKinematic": true },
        { "type": "SphereCollider", "radius": 0.5, "isTrigger": true },
        { "type": "Animation", "playOnEnable": false,
          "clip": { "length": 1, "events": [ { "time": 0.01, "component": "Witness", "method": "Mark" } ] } } ] } ] } ] })";

std::string HookActionName(const ::testing::TestParamInfo<std::tuple<Hook, Action>>& info) {
    static const char* hooks[] = {"OnDisable", "OnDestroy", "TriggerEnter", "ButtonClick", "Predicate", "AnimationEvent"};
    static const char* actions[] = {"DestroyOwnObject", "StopAllSequences", "DeactivateParent",
                                    "InstantiateUnderEarlier", "ReloadScene"};
    return std::string(hooks[static_cast<int>(std::get<0>(info.param))]) + "_" +
           actions[static_cast<int>(std::get<1>(info.param))];
}

class HookActions : public ::testing::TestWithParam<std::tuple<Hook, Action>> {};

TEST_P(HookActions, TheWalkThatCalledTheHookVisitsEveryLiveItemOnce) {
    const auto [hook, action] = GetParam();
    auto world = MakeWorld();
    world->types.Register<Witness>("Witness");
    world->types.Register<Actor>("Actor");
    Scene& scene = world->scene();
    scene.LoadFromString(kGroup);
    Step(scene, 2, 0.02f);
    Actor* actor = scene.Find("Group/W1")->GetComponent<Actor>();
    actor->hook = hook;
    actor->action = action;
    actor->armed = true;
    std::vector<Ref<SceneObject>> witnesses;
    for (const char* name : {"Group/W0", "Group/W2", "Group/W3"}) witnesses.emplace_back(scene.Find(name));
    Ref<SceneObject> group(scene.Find("Group"));
    auto& visits = world->AppState<Visits>().count;
    visits.clear();

    const uint64_t loads = scene.LoadCount();
    // The walk the hook comes from, and what each witness counts of it.
    const char* walk = "";
    switch (hook) {
        case Hook::Disable:
            walk = "disable";
            group->SetActive(false);
            break;
        case Hook::Destroy:
            walk = "destroy";
            scene.Destroy(group.Get());
            break;
        case Hook::TriggerEnter:
            walk = "trigger";
            scene.Find("Zone")->SetActive(true);
            break;
        case Hook::ButtonClick:
            walk = "mark";
            scene.input.clicks.push_back("Group/W1");
            break;
        case Hook::Predicate: walk = "sequence"; break;
        case Hook::AnimationEvent:
            walk = "mark";
            for (auto& w : witnesses) w->GetComponent<Animation>()->Play();
            actor->object().GetComponent<Animation>()->Play();
            break;
    }
    Step(scene, 1, 0.02f);
    const bool everyoneHears = hook == Hook::Disable || hook == Hook::Destroy || hook == Hook::ButtonClick;
    for (size_t i = 0; i < witnesses.size(); ++i) {
        const std::string name = i == 0 ? "W0" : i == 1 ? "W2" : "W3";
        const bool live = witnesses[i] && witnesses[i]->ActiveInHierarchy();
        const int seen = visits[name + " " + walk];
        if (everyoneHears || live)
            EXPECT_EQ(seen, 1) << name << " " << walk;
        else
            EXPECT_LE(seen, 1) << name << " " << walk;
        EXPECT_LE(visits[name + " frame"], 1) << name;
        if (live) {
            EXPECT_EQ(visits[name + " frame"], 1) << name;
        }
    }
    if (action == Action::ReloadScene) {
        // The reload came once the frame was over, never under the walk: a fresh actor.
        EXPECT_EQ(scene.LoadCount(), loads + 1);
        ASSERT_NE(scene.Find("Group/W1"), nullptr);
        EXPECT_FALSE(scene.Find("Group/W1")->GetComponent<Actor>()->armed);
    }
    Step(scene, 3, 0.02f);  // and the frames after run on soundly
    if (action == Action::DestroyOwnObject) {
        EXPECT_EQ(scene.Find("Group/W1"), nullptr);
    }
    EXPECT_EQ(scene.LoadCount(), loads + (action == Action::ReloadScene ? 1 : 0));
}

INSTANTIATE_TEST_SUITE_P(
    Table, HookActions,
    ::testing::Combine(::testing::Values(Hook::Disable, Hook::Destroy, Hook::TriggerEnter, Hook::ButtonClick,
                                         Hook::Predicate, Hook::AnimationEvent),
                       ::testing::Values(Action::DestroyOwnObject, Action::StopAllSequences, Action::DeactivateParent,
                                         Action::InstantiateUnderEarlier, Action::ReloadScene)),
    HookActionName);

// Each pointer event of a frame meets the UI as the events before it left it: a click that
// swaps one button for another sends the next click to the new one.
TEST(UiRouting, EachPointerEventSeesWhatTheEventsBeforeItChanged) {
    auto world = MakeWorld();
    RegisterProbes(*world);
    Scene& scene = world->scene();
    scene.LoadFromString(R"({ "objects": [
      { "name": "Counter", "components": [ { "type": "Probe" } ] },
      { "name": "Canvas", "components": [ { "type": "Canvas" } ], "children": [
        { "name": "First", "components": [ { "type": "Image" }, { "type": "Button", "onClick": [
            { "target": "Canvas/First", "component": "SceneObject", "method": "SetActive", "args": [false] },
            { "target": "Canvas/Second", "component": "SceneObject", "method": "SetActive", "args": [true] } ] } ] },
        { "name": "Second", "active": false, "components": [ { "type": "Image" }, { "type": "Button", "onClick": [
            { "target": "Counter", "component": "Probe", "method": "Add", "args": [1] } ] } ] } ] } ] })");
    Step(scene, 1);
    using K = PointerEvent::Kind;
    // Two full clicks at one point are queued for a single frame, so the second cannot rely on a
    // new frame to see the swap.
    for (K kind : {K::Down, K::Up, K::Down, K::Up}) scene.input.pointerEvents.push_back({kind, {540, 960}});
    Step(scene, 1);
    EXPECT_FALSE(scene.Find("Canvas/First")->ActiveSelf());
    // The first click hides First and shows Second, and the second click then adds one call. If
    // both were routed by the layout at the start of the frame, First would take both and this
    // would be 0.
    EXPECT_EQ(scene.Find("Counter")->GetComponent<Probe>()->calls, 1);
}

}  // namespace
}  // namespace outpost::testing
