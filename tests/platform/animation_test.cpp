/*
 * Advances scenes by fixed time steps and reads positions, active flags and call counts to pin
 * down how clips are played. It covers how a parameter picks a clip, when events fire, and what
 * looping, pausing, disabling and blending do to the pose. Clip events call methods of the Probe
 * component by name, so the probe types are registered before a scene that uses them is loaded.
 * The last test loads faulty clips and expects an error that names the fault.
 */
#include <gtest/gtest.h>

#include "../TestWorld.h"
#include "Probe.h"
#include "platform/animation/Animator.h"
#include "platform/scene/SceneError.h"

namespace outpost::testing {
namespace {

// A unit whose "State" parameter picks clips; the attack clip calls Probe.Add(1) at 0.5 s
// and Probe.Ping at its end, the run clip swings the arm and calls Ping at each footfall.
const char* kUnit = R"({ "objects": [ { "name": "Unit", "components": [
  { "type": "Probe" },
  { "type": "Animator", "parameters": { "State": 0 },
    "clips": {
      "idle":   { "length": 1, "loop": true, "curves": [
                    { "path": "Arm", "property": "Position", "keys": [[0, [0, 0, 0]]] } ] },
      "run":    { "length": 0.4, "loop": true,
                  "curves": [ { "path": "Arm", "property": "Position", "keys": [[0, [0, 0, 0]], [0.2, [0, 2, 0]], [0.4, [0, 0, 0]]] },
                              { "path": "Arm", "property": "Rotation", "keys": [[0, [0, 0, 0]], [0.4, [0, 90, 0]]] } ],
                  "events": [ { "time": 0.1, "component": "Probe", "method": "Ping" } ] },
      "attack": { "length": 1, "loop": false,
                  "events": [ { "time": 0.5, "component": "Probe", "method": "Add", "args": [1] },
                              { "time": 1.0, "component": "Probe", "method": "Add", "args": [100] } ] } },
    "layers": [ { "parameter": "State", "states": { "0": "idle", "1": "run", "2": "attack" }, "blend": 0 } ] } ],
  "children": [ { "name": "Arm" } ] } ] })";

class AnimatorTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = MakeWorld();
        // Must come before the load, which looks up the "Probe" type and the methods its clip
        // events name.
        RegisterProbes(*world);
        world->scene().LoadFromString(kUnit);
        unit = world->scene().Find("Unit");
        animator = unit->GetComponent<Animator>();
        probe = unit->GetComponent<Probe>();
        arm = world->scene().Find("Unit/Arm");
    }
    std::unique_ptr<World> world;
    // These pointers belong to the scene and are good only as long as the world above lives.
    SceneObject* unit = nullptr;
    Animator* animator = nullptr;
    Probe* probe = nullptr;
    SceneObject* arm = nullptr;
};

TEST_F(AnimatorTest, ParameterPicksTheClipAndItsEventsFireAtTheirClipTimes) {
    Step(world->scene(), 3, 0.1f);
    EXPECT_EQ(animator->CurrentClip(), "idle");
    animator->SetInteger("State", 2);
    // The clip starts with the next animation step; its 0.5 s event fires in the frame in
    // which the clip's time reaches 0.5, not before.
    Step(world->scene(), 4, 0.1f);  // clip time 0.4 (the first step of the state counts 0.1)
    EXPECT_EQ(animator->CurrentClip(), "attack");
    EXPECT_EQ(probe->calls, 0);
    Step(world->scene(), 1, 0.1f);
    EXPECT_EQ(probe->calls, 1);
    // The end event, once; a clip that does not loop stays at its end.
    Step(world->scene(), 10, 0.1f);
    // 1 from the middle event plus 100 from the end event. Five of the ten steps bring the clip to
    // its end and the other five leave it there, so an event that fired again would raise the sum.
    EXPECT_EQ(probe->calls, 101);
    EXPECT_FLOAT_EQ(animator->CurrentTime(), 1.0f);
    // Entering the state again plays it again.
    animator->SetInteger("State", 0);
    // One step in state 0 takes the animator back to idle, so that the following 2 is a new entry
    // into the attack state.
    Step(world->scene(), 1, 0.1f);
    animator->SetInteger("State", 2);
    // 1.2 s covers the whole 1 s clip, so both events fire once more: 101 + 101 = 202.
    Step(world->scene(), 12, 0.1f);
    EXPECT_EQ(probe->calls, 202);
}

TEST_F(AnimatorTest, LoopingClipMovesChildTransformsAndFiresOncePerLoop) {
    animator->SetInteger("State", 1);
    Step(world->scene(), 1, 0.1f);
    EXPECT_NEAR(arm->transform.localPosition.y, 1.0f, 1e-4f);  // halfway to the 0.2 s key
    // 0.1 s is a quarter of the 0.4 s clip, and a quarter of the 90 degree turn is 22.5.
    EXPECT_NEAR(arm->transform.LocalEulerAngles().y, 22.5f, 1e-3f);
    // The event stands at exactly 0.1 s and fires in the step that reaches that time.
    EXPECT_EQ(probe->calls, 1);
    Step(world->scene(), 1, 0.1f);
    EXPECT_NEAR(arm->transform.localPosition.y, 2.0f, 1e-4f);
    // Ten loops of 0.4 s: ten footfalls more.
    Step(world->scene(), 40, 0.1f);
    EXPECT_EQ(probe->calls, 11);
}

TEST_F(AnimatorTest, TimeScaleZeroFreezesTheAnimation) {
    animator->SetInteger("State", 1);
    Step(world->scene(), 1, 0.1f);
    world->scene().time.timeScale = 0;
    Step(world->scene(), 10, 0.1f);
    EXPECT_NEAR(arm->transform.localPosition.y, 1.0f, 1e-4f);
    // The count matters here as much as the pose. Running on, the clip would go from 0.1 s to 1.1
    // s, which is 0.3 s into a loop, where the arm is at height 1 again; but the events at 0.5 s
    // and 0.9 s would have made the count 3.
    EXPECT_EQ(probe->calls, 1);
}

TEST_F(AnimatorTest, DisabledAnimatorHoldsThePose) {
    animator->SetInteger("State", 1);
    Step(world->scene(), 1, 0.1f);
    animator->SetEnabled(false);
    Step(world->scene(), 5, 0.1f);
    // Had the clip run on for these five steps it would be at 0.6 s, which is 0.2 s into a loop,
    // with the arm at height 2 and a second call made at 0.5 s.
    EXPECT_NEAR(arm->transform.localPosition.y, 1.0f, 1e-4f);
    EXPECT_EQ(probe->calls, 1);
}

// Each clip has a single key and so holds one height, 0 or 4. The arm's height divided by 4 is
// therefore the weight of the new state: 0.1 s of the 0.4 s blend gives 1, and after 0.4 s the arm
// is at 4.
TEST(AnimatorBlendTest, ANewStateBlendsFromThePreviousPose) {
    auto world = MakeWorld();
    world->scene().LoadFromString(R"({ "objects": [ { "name": "U", "components": [
      { "type": "Animator", "clips": {
          "low":  { "curves": [ { "path": "Arm", "property": "Position", "keys": [[0, [0, 0, 0]]] } ] },
          "high": { "curves": [ { "path": "Arm", "property": "Position", "keys": [[0, [0, 4, 0]]] } ] } },
        "layers": [ { "parameter": "S", "states": { "0": "low", "1": "high" }, "blend": 0.4 } ] } ],
      "children": [ { "name": "Arm" } ] } ] })");
    // Lets the arm take the low pose first, so that the blend has a known height to start from.
    Step(world->scene(), 2, 0.1f);
    SceneObject* arm = world->scene().Find("U/Arm");
    EXPECT_FLOAT_EQ(arm->transform.localPosition.y, 0);
    world->scene().Find("U")->GetComponent<Animator>()->SetInteger("S", 1);
    Step(world->scene(), 1, 0.1f);
    EXPECT_NEAR(arm->transform.localPosition.y, 1.0f, 1e-4f);  // a quarter of the way
    Step(world->scene(), 3, 0.1f);
    EXPECT_NEAR(arm->transform.localPosition.y, 4.0f, 1e-4f);
}

TEST(AnimationComponentTest, PlaysItsClipWhileEnabledFromTheStartEachTime) {
    auto world = MakeWorld();
    world->scene().LoadFromString(R"({ "objects": [ { "name": "Flash", "components": [
      { "type": "Animation", "clip": { "length": 0.2, "loop": true, "curves": [
          { "path": "Mesh", "property": "Active", "keys": [[0, 1], [0.1, 0]] } ] } } ],
      "children": [ { "name": "Mesh" } ] } ] })");
    auto* anim = world->scene().Find("Flash")->GetComponent<Animation>();
    SceneObject* mesh = world->scene().Find("Flash/Mesh");
    Step(world->scene(), 1, 0.05f);
    EXPECT_TRUE(mesh->ActiveSelf());
    Step(world->scene(), 2, 0.05f);
    EXPECT_FALSE(mesh->ActiveSelf());  // 0.15 s: the "off" half of the flash
    anim->SetEnabled(false);
    Step(world->scene(), 3, 0.05f);
    // Disabling stops the clip but does not undo it: the mesh keeps the last active flag the clip
    // gave it.
    EXPECT_FALSE(mesh->ActiveSelf());
    EXPECT_FALSE(anim->IsPlaying());
    anim->SetEnabled(true);
    // Starting over, the clip is at 0.05 s after this step, before the key at 0.1 s that switches
    // the mesh off.
    Step(world->scene(), 1, 0.05f);
    EXPECT_TRUE(mesh->ActiveSelf());
    EXPECT_TRUE(anim->IsPlaying());
}

TEST(AnimationFileTest, BadClipsAreErrorsThatSayWhere) {
    struct Case {
        const char* component;
        // A fragment to be found in the error text, so the words around it may change without
        // breaking the test.
        const char* expected;
    } cases[] = {
        {R"({ "type": "Animation", "clip": { "events": [ { "time": 0.1, "component": "Probe", "method": "Nope" } ] } })",
         "unknown operation 'Nope' of Probe"},
        {R"({ "type": "Animation", "clip": { "curves": [ { "path": "", "property": "Colour", "keys": [[0, [0,0,0]]] } ] } })",
         "unknown value 'Colour'"},
        {R"({ "type": "Animation", "clip": { "curves": [ { "property": "Scale", "keys": [[1, [1,1,1]], [0, [0,0,0]]] } ] } })",
         "keys must be in time order"},
        {R"({ "type": "Animator", "layers": [ { "parameter": "S", "states": { "one": "x" } } ] })",
         "state key 'one' is not a whole number"},
        {R"({ "type": "Animator", "layers": [ { "parameter": "S", "states": { "1": "missing" } } ] })",
         "names no clip 'missing'"},
    };
    for (const Case& c : cases) {
        auto world = MakeWorld();
        RegisterProbes(*world);
        // Puts the faulty component beside a real Probe, so the first case fails on the method
        // name and not on a component that is absent.
        const std::string scene =
            std::string(R"({ "objects": [ { "name": "U", "components": [ { "type": "Probe" }, )") + c.component + "] } ] }";
        try {
            world->scene().LoadFromString(scene, "unit.json");
            // Reached only if the load did not throw. An exception of another type is not caught
            // below and fails the test too.
            ADD_FAILURE() << "loaded: " << c.component;
        } catch (const SceneError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace outpost::testing
