/*
 * Checks which contact events reach components and when, how bodies fall asleep and wake, and how
 * layers are kept apart. Two fixtures build small scenes by code, a trigger with a ball and a
 * crate above ground, and hang a ContactLog on both sides of the contact. Each test moves,
 * disables or drives something, runs fixed steps and reads the events back from one shared list,
 * which therefore also shows their order. The sleep and wake fixtures build on the crate once it
 * has come to rest, and the last tests load layers from scene text.
 */
#include <gtest/gtest.h>

#include "physics_test_support.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/SphereCollider.h"

namespace outpost {
namespace {

using testing::ContactLog;
using testing::Count;
using testing::Steps;

// A standing trigger volume and a kinematic ball moved through it by code; both log.
class PhysicsTriggerTest : public ::testing::Test {
public:
    void SetUp() override {
        world = testing::MakeWorld();
        scene = &world->scene();
        zone = scene->CreateObject("Zone");
        auto* box = zone->AddComponent<BoxCollider>();
        // Full edge lengths: the zone reaches 1 m from its centre each way. The ball starts at x =
        // 5 with radius 0.5, so 3.5 m lie between them.
        box->size = Vec3(2);
        box->isTrigger = true;
        zone->AddComponent<ContactLog>(&log);
        ball = scene->CreateObject("Ball");
        ball->transform.SetPosition(Vec3(5, 0, 0));
        // A kinematic body is what makes the pair count, as the zone has no body of its own;
        // gravity leaves the ball where code puts it.
        ball->AddComponent<RigidBody>()->isKinematic = true;
        ballCollider = ball->AddComponent<SphereCollider>();
        ballCollider->radius = 0.5f;
        ball->AddComponent<ContactLog>(&log);
        // Activated only when all components are in place and set, so the first step already sees
        // the final sizes and flags.
        scene->Activate(*zone);
        scene->Activate(*ball);
    }
    std::vector<std::string> log;  // outlives the world: its teardown still reports exits
    std::unique_ptr<World> world;
    Scene* scene = nullptr;
    SceneObject* zone = nullptr;
    SceneObject* ball = nullptr;
    SphereCollider* ballCollider = nullptr;
};

TEST_F(PhysicsTriggerTest, EnterThenStayEveryStepThenExit) {
    Steps(*scene, 3);
    EXPECT_TRUE(log.empty());
    ball->transform.SetPosition(Vec3(0, 0, 0));
    Steps(*scene, 1);
    // The step that finds the overlap reports both the enter and the first stay, and the zone,
    // made first, is heard before the ball in each pair.
    EXPECT_EQ(log, (std::vector<std::string>{"Zone TriggerEnter Ball", "Ball TriggerEnter Zone",
                                             "Zone TriggerStay Ball", "Ball TriggerStay Zone"}));
    log.clear();
    Steps(*scene, 4);
    EXPECT_EQ(Count(log, "Zone TriggerStay Ball"), 4u);
    EXPECT_EQ(Count(log, "Ball TriggerStay Zone"), 4u);
    // Four steps with two sides each, so nothing but stays came in.
    EXPECT_EQ(log.size(), 8u);
    log.clear();
    ball->transform.SetPosition(Vec3(0, 5, 0));
    Steps(*scene, 2);
    // Leaving reports the exit without a last stay, and the second step adds nothing more.
    EXPECT_EQ(log, (std::vector<std::string>{"Zone TriggerExit Ball", "Ball TriggerExit Zone"}));
}

TEST_F(PhysicsTriggerTest, TwoStepsInOneFrameGiveTwoStays) {
    ball->transform.SetPosition(Vec3(0, 0, 0));
    Steps(*scene, 1);
    log.clear();
    // A physics step is 0.02 s long, so a single frame of 0.04 s holds two.
    scene->Frame(0.04f);
    EXPECT_EQ(Count(log, "Zone TriggerStay Ball"), 2u);
}

// Every way of leaving while inside delivers the exit to the side that is still there.
struct LeaveCase {
    // Also becomes the last part of the test's name, so it must consist of letters, digits or
    // underscores.
    const char* name;
    // Runs outside the fixture, which is why the members of PhysicsTriggerTest are public. A plain
    // function pointer will do, as the lambdas capture nothing.
    void (*leave)(PhysicsTriggerTest&);
    bool ballHearsExit;  // the ball's own components are still live afterwards
    bool staysThatFrame;  // destruction waits for the end of the frame, after the step
};

class PhysicsTriggerLeaveTest : public PhysicsTriggerTest, public ::testing::WithParamInterface<LeaveCase> {};

TEST_P(PhysicsTriggerLeaveTest, ExitIsDelivered) {
    ball->transform.SetPosition(Vec3(0, 0, 0));
    Steps(*scene, 2);
    log.clear();
    GetParam().leave(*this);
    Steps(*scene, 1);
    // The zone stays alive in each case and so must hear exactly one exit, however the ball went.
    EXPECT_EQ(Count(log, "Zone TriggerExit Ball"), 1u);
    EXPECT_EQ(Count(log, "Ball TriggerExit Zone"), GetParam().ballHearsExit ? 1u : 0u);
    EXPECT_EQ(Count(log, "Zone TriggerStay Ball"), GetParam().staysThatFrame ? 1u : 0u);
    log.clear();
    Steps(*scene, 3);
    // The message is built only when the check fails, so front() is never called on an empty list.
    EXPECT_TRUE(log.empty()) << log.front();
}

// Disabling the collider or moving out leaves the ball's ContactLog live, so both sides hear the
// exit. Deactivating or destroying silences the ball, and only the destroyed one is still inside
// during the step, which gives the zone one more stay.
INSTANTIATE_TEST_SUITE_P(
    PhysicsLeaving, PhysicsTriggerLeaveTest,
    ::testing::Values(LeaveCase{"DisableCollider", [](PhysicsTriggerTest& t) { t.ballCollider->SetEnabled(false); }, true, false},
                      LeaveCase{"Deactivate", [](PhysicsTriggerTest& t) { t.ball->SetActive(false); }, false, false},
                      LeaveCase{"Destroy", [](PhysicsTriggerTest& t) { t.scene->Destroy(t.ball); }, false, true},
                      LeaveCase{"MoveOut", [](PhysicsTriggerTest& t) { t.ball->transform.SetPosition(Vec3(9, 0, 0)); },
                                true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhysicsTriggerTest, ExitOfDeactivationArrivesAtOnce) {
    ball->transform.SetPosition(Vec3(0, 0, 0));
    Steps(*scene, 1);
    log.clear();
    ball->SetActive(false);
    // No step has run since the log was cleared, so the exit is sent from within SetActive itself.
    EXPECT_EQ(log, (std::vector<std::string>{"Zone TriggerExit Ball"}));
    ball->SetActive(true);
    Steps(*scene, 1);
    // The ball never moved, yet it enters anew: the pair was forgotten when the ball was switched
    // off.
    EXPECT_EQ(Count(log, "Zone TriggerEnter Ball"), 1u);
}

TEST_F(PhysicsTriggerTest, TwoStandingCollidersReportNothing) {
    // The pair rule: at least one side moves with a rigid body.
    SceneObject* rock = scene->CreateObject("Rock");
    // The rock keeps the default position, the same as the zone's, so the two do overlap and only
    // the missing body keeps them silent.
    rock->AddComponent<SphereCollider>();
    rock->AddComponent<ContactLog>(&log);
    scene->Activate(*rock);
    Steps(*scene, 3);
    EXPECT_TRUE(log.empty());
}

// A dynamic box dropped on standing ground.
class PhysicsCollisionTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = testing::MakeWorld();
        scene = &world->scene();
        ground = scene->CreateObject("Ground");
        // Half of the 1 m thickness puts the top of the ground at y = 0, so heights in the tests
        // are heights above ground.
        ground->transform.SetPosition(Vec3(0, -0.5f, 0));
        ground->AddComponent<BoxCollider>()->size = Vec3(20, 1, 20);
        ground->AddComponent<ContactLog>(&log);
        crate = scene->CreateObject("Crate");
        // With edges of 0.5 m the crate's underside starts 1.75 m above the ground, which leaves
        // it well over ten steps of free fall.
        crate->transform.SetPosition(Vec3(0, 2, 0));
        body = crate->AddComponent<RigidBody>();
        crate->AddComponent<BoxCollider>()->size = Vec3(0.5f);
        crate->AddComponent<ContactLog>(&log);
        scene->Activate(*ground);
        scene->Activate(*crate);
    }
    std::vector<std::string> log;  // outlives the world: its teardown still reports exits
    std::unique_ptr<World> world;
    Scene* scene = nullptr;
    SceneObject* ground = nullptr;
    SceneObject* crate = nullptr;
    RigidBody* body = nullptr;
};

TEST_F(PhysicsCollisionTest, FallsLandsStaysAndLeaves) {
    // 0.2 s, when the crate is still in the air.
    Steps(*scene, 10);
    EXPECT_LT(crate->transform.Position().y, 2.0f) << "gravity moves the transform";
    EXPECT_LT(body->Velocity().y, -1.0f);
    Steps(*scene, 100);
    // Half the crate's edge: it rests on the top of the ground at y = 0.
    EXPECT_NEAR(crate->transform.Position().y, 0.25f, 0.03f);
    // Counted over the whole fall and the time at rest, so a landing that flickers between enter
    // and exit would fail here.
    EXPECT_EQ(Count(log, "Crate CollisionEnter Ground"), 1u);
    EXPECT_EQ(Count(log, "Ground CollisionEnter Crate"), 1u);
    log.clear();
    Steps(*scene, 5);
    EXPECT_EQ(Count(log, "Crate CollisionStay Ground"), 5u);
    log.clear();
    crate->transform.SetPosition(Vec3(0, 5, 0));  // code moves a dynamic body: it jumps
    Steps(*scene, 1);
    EXPECT_EQ(Count(log, "Crate CollisionExit Ground"), 1u);
    EXPECT_EQ(Count(log, "Ground CollisionExit Crate"), 1u);
    // One step of falling takes off very little of the 5 m; a lower value would mean that the body
    // had pulled the transform back to the ground.
    EXPECT_GT(crate->transform.Position().y, 4.5f);
}

TEST_F(PhysicsCollisionTest, HooksOfTheBodysObjectHearChildColliders) {
    // The collider sits on a child; the body's object hears the contact as well.
    SceneObject* pod = scene->CreateObject("Pod");
    // 3 m to the side, so the pod and the falling crate never meet.
    pod->transform.SetPosition(Vec3(3, 1, 0));
    pod->AddComponent<RigidBody>();
    pod->AddComponent<ContactLog>(&log);
    SceneObject* shell = scene->CreateObject("Shell", pod);
    shell->transform.localPosition = Vec3(0, -0.2f, 0);
    shell->AddComponent<SphereCollider>()->radius = 0.3f;
    shell->AddComponent<ContactLog>(&log);
    scene->Activate(*pod);
    Steps(*scene, 80);
    EXPECT_EQ(Count(log, "Pod CollisionEnter Ground"), 1u);
    EXPECT_EQ(Count(log, "Shell CollisionEnter Ground"), 1u);
    // The shell's radius. The pod itself has no collider, so the height at rest comes from the
    // child.
    EXPECT_NEAR(shell->transform.Position().y, 0.3f, 0.03f);
}

TEST_F(PhysicsCollisionTest, KinematicSwitchFreezesAFallingBodyWhereItIs) {
    Steps(*scene, 15);
    const float y = crate->transform.Position().y;
    // Makes sure that the crate is still falling; once landed it would hold still without the
    // switch.
    ASSERT_GT(y, 0.5f);
    body->IsKinematic(true);
    Steps(*scene, 50);
    EXPECT_FLOAT_EQ(crate->transform.Position().y, y);
    // Now code (a flight to the hero) moves it, and physics follows the transform.
    crate->transform.SetPosition(Vec3(1, 3, 1));
    Steps(*scene, 10);
    EXPECT_EQ(crate->transform.Position(), Vec3(1, 3, 1));
    // Asks the physics side and not the transform: the one hit is the crate, as the ground lies 3
    // m below.
    EXPECT_EQ(scene->physics->OverlapSphere(Vec3(1, 3, 1), 0.1f).size(), 1u);
    body->IsKinematic(false);
    Steps(*scene, 10);
    // Switched back, the body falls again from where code left it.
    EXPECT_LT(crate->transform.Position().y, 3.0f);
}

TEST_F(PhysicsCollisionTest, VelocitySetEachStepMovesTheBody) {
    // Sets the velocity before each step, as a controller would, so whatever the last step did to
    // it is overwritten.
    struct Drive : Component {
        RigidBody* b = nullptr;
        void OnPhysicsStep() override { b->Velocity(Vec3(2, 0, 0)); }
    };
    // Without the locks a turn of the crate could creep into the result; with gravity off as well,
    // only the set velocity moves it.
    body->freezeRotationX = body->freezeRotationY = body->freezeRotationZ = true;
    body->useGravity = false;
    // The body is already live and these are plain fields, so the new values have to be handed on
    // to it.
    body->ApplyProperties();
    crate->AddComponent<Drive>()->b = body;
    Steps(*scene, 50);  // one second
    // 50 steps of 0.02 s at 2 m/s make 2 m.
    EXPECT_NEAR(crate->transform.Position().x, 2.0f, 0.05f);
    EXPECT_NEAR(crate->transform.Position().y, 2.0f, 1e-4f);
}

// A crate left resting falls asleep: Bullet skips it, yet its contact keeps reporting.
class PhysicsSleepTest : public PhysicsCollisionTest {
protected:
    void SetUp() override {
        PhysicsCollisionTest::SetUp();
        // 6 s in all. Bullet by default wants about 2 s of near rest before a body may sleep, and
        // the fall takes well under a second.
        Steps(*scene, 300);  // lands, settles, then rests long enough to sleep
        // A fatal failure in SetUp keeps the test body from running, so no sleep test starts with
        // a crate that is awake.
        ASSERT_TRUE(body->IsSleeping());
        // Drops the landing and the stays so far; the tests count only what comes after falling
        // asleep.
        log.clear();
    }
};

TEST_F(PhysicsSleepTest, SleepingBodyKeepsReportingStayEveryStep) {
    const Vec3 at = crate->transform.Position();
    Steps(*scene, 5);
    EXPECT_EQ(Count(log, "Crate CollisionStay Ground"), 5u);
    EXPECT_EQ(Count(log, "Ground CollisionStay Crate"), 5u);
    EXPECT_EQ(log.size(), 10u) << "no exits or enters while asleep";
    EXPECT_EQ(body->Velocity(), Vec3(0));
    EXPECT_EQ(crate->transform.Position(), at);
    // The direct query has to agree with the events while the body sleeps.
    EXPECT_TRUE(scene->physics->AreTouching(*crate->GetComponent<BoxCollider>(), *ground->GetComponent<BoxCollider>()));
    body->WakeUp();
    EXPECT_FALSE(body->IsSleeping());
}

TEST_F(PhysicsSleepTest, ZeroVelocityEachStepLetsItSleepAndStay) {
    // Like a hero standing still against a building site: its controller sets no velocity.
    struct Idle : Component {
        RigidBody* b = nullptr;
        void OnPhysicsStep() override { b->Velocity(Vec3(0)); }
    };
    crate->AddComponent<Idle>()->b = body;
    Steps(*scene, 3);
    EXPECT_TRUE(body->IsSleeping());
    EXPECT_EQ(Count(log, "Crate CollisionStay Ground"), 3u);
}

// Everything code can do to a sleeping crate or to what it rests on wakes it.
struct WakeCase {
    const char* name;
    // Takes the base fixture because PhysicsWakeTest is itself declared with WakeCase and comes
    // later. The only caller passes a PhysicsWakeTest, which is what makes the casts in the cases
    // valid.
    void (*act)(PhysicsSleepTest&);
    bool leavesGround;  // the contact ends within a few steps
};

// The base fixtures keep their members protected, so the accessors open them to the lambdas of the
// cases, which are no members.
class PhysicsWakeTest : public PhysicsSleepTest, public ::testing::WithParamInterface<WakeCase> {
public:
    SceneObject* Crate() { return crate; }
    SceneObject* Ground() { return ground; }
    RigidBody* Body() { return body; }
    Scene& TheScene() { return *scene; }
};

TEST_P(PhysicsWakeTest, WakesAndMoves) {
    // Taken before the action, so a case that moves the crate directly counts that jump too.
    const Vec3 at = crate->transform.Position();
    GetParam().act(*this);
    Steps(*scene, 1);
    // Checked after a single step: the action has to wake the crate at once, not when something
    // happens to touch it later.
    EXPECT_FALSE(body->IsSleeping());
    Steps(*scene, 10);
    // 2 cm is more than settling would give, so the crate must really have slid, fallen or jumped.
    EXPECT_GT(glm::length(crate->transform.Position() - at), 0.02f);
    EXPECT_EQ(Count(log, "Crate CollisionExit Ground"), GetParam().leavesGround ? 1u : 0u);
}

// The crate keeps its contact when it is only pushed sideways, by a velocity or by the pusher, as
// it slides along the ground. In the other cases it is lifted off or loses the ground beneath it,
// which gives exactly one exit.
INSTANTIATE_TEST_SUITE_P(
    PhysicsSleep, PhysicsWakeTest,
    ::testing::Values(
        WakeCase{"MovedByCode", [](PhysicsSleepTest& t) {
                     static_cast<PhysicsWakeTest&>(t).Crate()->transform.SetPosition(Vec3(0, 3, 0)); }, true},
        WakeCase{"VelocitySet", [](PhysicsSleepTest& t) { static_cast<PhysicsWakeTest&>(t).Body()->Velocity(Vec3(2, 0, 0)); },
                 false},
        WakeCase{"Impulse", [](PhysicsSleepTest& t) { static_cast<PhysicsWakeTest&>(t).Body()->AddImpulse(Vec3(0, 4, 0)); },
                 true},
        WakeCase{"GroundDisabled",
                 [](PhysicsSleepTest& t) {
                     static_cast<PhysicsWakeTest&>(t).Ground()->GetComponent<BoxCollider>()->SetEnabled(false);
                 },
                 true},
        WakeCase{"GroundMovedAway",
                 [](PhysicsSleepTest& t) {
                     // Lowers the top of the ground from 0 to -2.5, so the crate is left hanging
                     // and has to wake in order to fall.
                     static_cast<PhysicsWakeTest&>(t).Ground()->transform.SetPosition(Vec3(0, -3, 0));
                 },
                 true},
        WakeCase{"PushedByAKinematicBody",
                 [](PhysicsSleepTest& t) {
                     auto& w = static_cast<PhysicsWakeTest&>(t);
                     SceneObject* pusher = w.TheScene().CreateObject("Pusher");
                     // The pusher's right face is at -0.53 + 0.25 = -0.28 and the crate's left
                     // face at -0.25. That gap of 3 cm is less than the 5 cm of one slide.
                     pusher->transform.SetPosition(Vec3(-0.53f, 0.25f, 0));  // meets the crate next step
                     pusher->AddComponent<RigidBody>()->isKinematic = true;
                     pusher->AddComponent<BoxCollider>()->size = Vec3(0.5f);
                     struct Slide : Component {
                         // Moves the transform and sets no velocity; the kinematic body follows it
                         // into the crate, and the contact has to do the waking.
                         void OnPhysicsStep() override { transform().Translate(Vec3(0.05f, 0, 0)); }
                     };
                     pusher->AddComponent<Slide>();
                     w.TheScene().Activate(*pusher);
                 },
                 false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhysicsLayers, MatrixFromTheSceneFileKeepsLayersApart) {
    auto world = testing::MakeWorld();
    Scene& scene = world->scene();
    // Layers are numbered in the order of the list: Default 0, Ground 1, Ghost 2. The entry for
    // Ghost names all that it collides with, so Ground is left out, while pairs that no entry
    // speaks of still collide.
    scene.LoadFromString(R"({
      "layers": ["Default", "Ground", "Ghost"],
      "layerCollisions": { "Ghost": ["Default"] },
      "objects": [
        { "name": "Floor", "layer": "Ground", "position": [0, -0.5, 0],
          "components": [ { "type": "BoxCollider", "size": [20, 1, 20] } ] },
        { "name": "Solid", "position": [-2, 1, 0],
          "components": [ { "type": "RigidBody" }, { "type": "SphereCollider", "radius": 0.5 } ] },
        { "name": "Ghost", "layer": "Ghost", "position": [2, 1, 0],
          "components": [ { "type": "RigidBody" }, { "type": "SphereCollider", "radius": 0.5 } ] }
      ] })");
    PhysicsWorld& p = *scene.physics;
    EXPECT_FALSE(p.LayersCollide(2, 1));
    // The file states the rule from the side of Ghost only, yet it has to hold from the side of
    // Ground too.
    EXPECT_FALSE(p.LayersCollide(1, 2));
    EXPECT_TRUE(p.LayersCollide(2, 0));
    EXPECT_TRUE(p.LayersCollide(1, 0));
    Steps(scene, 100);
    EXPECT_NEAR(scene.Find("Solid")->transform.Position().y, 0.5f, 0.03f);
    // Two seconds of falling take the ghost from y = 1 straight through the floor, while the solid
    // ball rests at its radius of 0.5.
    EXPECT_LT(scene.Find("Ghost")->transform.Position().y, -3.0f);
    p.SetLayersCollide(2, 1, true);
    // Set as (2, 1) and read as (1, 2): a change by code goes to both orders as well.
    EXPECT_TRUE(p.LayersCollide(1, 2));
}

TEST(PhysicsLayers, UnknownLayerInTheMatrixIsNamed) {
    auto world = testing::MakeWorld();
    Scene& scene = world->scene();
    ::testing::internal::CaptureStderr();
    // The misspelt layer is a key here, with an empty list, so the name itself has to be checked
    // even where there is nothing to pair it with.
    scene.LoadFromString(R"({ "layers": ["Default"], "layerCollisions": { "Nope": [] }, "objects": [] })");
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("unknown layer 'Nope'"), std::string::npos);
}

}  // namespace
}  // namespace outpost
