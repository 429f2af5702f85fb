/*
 * Feeds touches, drags and keys to an on-screen joystick and checks what reaches the hero's
 * movement. Pointer calls change the stick's state, a stepped frame sends its value to the
 * listener bound in the scene, and the movement turns that vector into velocity, heading and
 * animation. A test therefore has to step the scene between an input and a check on the hero. Some
 * tests write the stick's value directly, which skips the touch handling but keeps the rest of
 * that path.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "TestWorld.h"
#include "hero/MovementPlayer.h"
#include "hero/TouchDynamicJoystick.h"
#include "platform/physics/RigidBody.h"

namespace outpost::testing {
namespace {

// The tests depend on several values here: MaxRange 100 scales drags, alpha 0.8 and position (540,
// 400) are what a release must restore, and maximumSpeed 6 is the expected velocity. The listener
// is bound by object, component and method name, so renaming GetMovementVector in the class means
// changing this text too.
constexpr const char* kJoystickScene = R"({ "objects": [
  { "name": "Camera", "components": [ { "type": "Camera" } ] },
  { "name": "Hero", "components": [ { "type": "RigidBody", "useGravity": false }, { "type": "Animator" },
      { "type": "MovementPlayer", "maximumSpeed": 6, "speedRotation": 5, "audioSourceStep": { "ref": "Hero/Step" } } ],
    "children": [ { "name": "Step", "components": [ { "type": "AudioSource", "clip": "step", "loop": true } ] } ] },
  { "name": "Canvas", "components": [ { "type": "Canvas" } ], "children": [
    { "name": "Joystick", "components": [ { "type": "RectTransform", "anchoredPosition": [540, 400] },
        { "type": "CanvasGroup", "alpha": 0.8 },
        { "type": "TouchDynamicJoystick", "TargetCamera": { "ref": "Camera" }, "MaxRange": 100,
          "canvas": { "ref": "Canvas" }, "JoystickBackImage": { "ref": "Canvas/Back" }, "JoystickKnobImage": "knob",
          "iconJoystick": { "ref": "Canvas/Icon" },
          "JoystickValue": [ { "target": "Hero", "component": "MovementPlayer", "method": "GetMovementVector" } ] } ] },
    { "name": "Back", "components": [ { "type": "RectTransform" } ] },
    { "name": "Icon" } ] } ] })";

class Joystick : public ::testing::Test {
protected:
    void SetUp() override {
        world = MakeWorld();
        world->scene().LoadFromString(kJoystickScene, "joystick.json");
        stick = world->scene().FindFirst<TouchDynamicJoystick>();
        movement = world->scene().FindFirst<MovementPlayer>();
    }
    std::unique_ptr<World> world;
    // Both pointers lead into the scene that the world owns and are valid only as long as it
    // lives.
    TouchDynamicJoystick* stick = nullptr;
    MovementPlayer* movement = nullptr;
};

TEST_F(Joystick, DragsGiveValuesInTheUnitDisc) {
    struct Case {
        Vec2 drag;  // from the touch point, canvas units
        Vec2 value;
    };
    // With a range of 100, a drag of 50 gives 0.5. The drag (300, 400) is 500 long, so it is
    // shortened to (60, 80) and gives (0.6, 0.8). Limiting each axis by itself would give (1, 1),
    // which lies outside the unit disc.
    for (const Case c : {Case{{0, 0}, {0, 0}}, Case{{50, 0}, {0.5f, 0}}, Case{{0, -300}, {0, -1}},
                         Case{{300, 400}, {0.6f, 0.8f}}}) {
        // The touch point becomes the neutral position, so the same drag gives the same value
        // wherever the finger lands.
        stick->OnPointerDown(Vec2(500, 300));
        stick->OnDrag(Vec2(500, 300) + c.drag);
        EXPECT_NEAR(stick->_joystickValue.x, c.value.x, 1e-5f);
        EXPECT_NEAR(stick->_joystickValue.y, c.value.y, 1e-5f);
        EXPECT_LE(glm::length(stick->_newJoystickPosition - stick->_neutralPosition), 100.0f + 1e-3f);
        stick->OnPointerUp();
    }
    // A range of zero leaves nothing to divide the drag by; the value must stay zero, not become
    // NaN or infinite, and the knob must not move.
    stick->MaxRange = 0;
    stick->OnPointerDown(Vec2(500, 300));
    stick->OnDrag(Vec2(700, 300));
    EXPECT_EQ(stick->_joystickValue, Vec2(0, 0));
    EXPECT_EQ(stick->_newJoystickPosition, stick->_neutralPosition);
}

TEST_F(Joystick, TouchShowsTheBackgroundReleaseRestoresEverything) {
    SceneObject* back = world->scene().Find("Canvas/Back");
    EXPECT_FALSE(back->ActiveSelf());  // hidden before the first frame since a knob image is set
    stick->OnPointerDown(Vec2(200, 300));
    EXPECT_TRUE(back->ActiveSelf());
    EXPECT_FALSE(world->scene().Find("Canvas/Icon")->ActiveSelf());
    // The scene sets 0.8, so 0.5 is the stick's own opacity while it is held. The earlier value
    // has to be remembered for the release.
    EXPECT_FLOAT_EQ(stick->GetComponent<CanvasGroup>()->alpha, 0.5f);
    stick->OnDrag(Vec2(300, 300));
    Step(world->scene(), 1);
    EXPECT_EQ(movement->MoveVector(), Vec2(1, 0));
    stick->OnPointerUp();  // as the level controller calls it, with no pointer at all
    EXPECT_FALSE(back->ActiveSelf());
    EXPECT_FLOAT_EQ(stick->GetComponent<CanvasGroup>()->alpha, 0.8f);
    EXPECT_EQ(stick->GetComponent<RectTransform>()->anchoredPosition, Vec2(540, 400));
    // The release is passed on like any other value: the hero gets its zero vector in the next
    // frame.
    Step(world->scene(), 1);
    EXPECT_EQ(movement->MoveVector(), Vec2(0, 0));
    EXPECT_FALSE(world->scene().Find("Canvas/Icon")->ActiveSelf());  // never shown again
}

TEST_F(Joystick, WithBothAxesOffNoValueIsSent) {
    stick->OnPointerDown(Vec2(200, 300));
    stick->OnDrag(Vec2(300, 300));
    Step(world->scene(), 1);
    // The axes go off before the release. In the other order the zero vector could still be sent,
    // and the hero would stop.
    stick->HorizontalAxisEnabled = stick->VerticalAxisEnabled = false;
    stick->OnPointerUp();
    Step(world->scene(), 3);
    EXPECT_EQ(movement->MoveVector(), Vec2(1, 0));  // the listener keeps the last vector
}

TEST_F(Joystick, KeysSteerLikeTheStickWhileNoTouchIsHeld) {
    world->scene().input.keysDown = {"W", "D"};
    Step(world->scene(), 1);
    // W and D together point along (1, 1), which is scaled to length 1, so each part is about
    // 0.7071 and a diagonal is no faster than a straight walk.
    EXPECT_NEAR(movement->MoveVector().x, std::sqrt(0.5f), 1e-5f);
    EXPECT_NEAR(movement->MoveVector().y, std::sqrt(0.5f), 1e-5f);
    // Letting go of the keys has to send a zero vector, because the listener holds on to the last
    // one it was given.
    world->scene().input.keysDown.clear();
    Step(world->scene(), 1);
    EXPECT_EQ(movement->MoveVector(), Vec2(0, 0));
}

// This stands outside the fixture, whose SetUp loads a scene with a camera. The exception must
// come out of the load itself, with no frame stepped.
TEST(JoystickErrors, WithoutATargetCameraStartUpFailsNamingTheClass) {
    auto world = MakeWorld();
    try {
        world->scene().LoadFromString(R"({ "objects": [ { "name": "J", "components": [
            { "type": "RectTransform" }, { "type": "TouchDynamicJoystick" } ] } ] })");
        FAIL() << "started without a camera";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("TouchDynamicJoystick: a target camera has to be set"), std::string::npos)
            << e.what();
    }
}

TEST_F(Joystick, ATinyDeflectionMovesTheHeroAtFullSpeedAndTurnsIt) {
    // Only the direction of the vector counts for speed: a deflection of 0.01 still gives the full
    // 6, not 0.06.
    stick->_joystickValue = Vec2(0.01f, 0);  // as a held stick sends it every frame
    Step(world->scene(), 2);
    const Vec3 v = movement->GetComponent<RigidBody>()->Velocity();
    EXPECT_NEAR(glm::length(v), 6.0f, 1e-3f);
    EXPECT_NEAR(v.x, 6.0f, 1e-3f);
    EXPECT_EQ(movement->GetComponent<Animator>()->GetInteger("StateDown"), 1);
    // The heading follows over many frames while the velocity is there at once, so the turn gets
    // another second.
    Step(world->scene(), 60);
    EXPECT_NEAR(movement->transform().Forward().x, 1.0f, 1e-2f);
}

TEST_F(Joystick, MiningIsNeverOverwrittenAndAFrozenHeroStandsWithItsStepSoundStopped) {
    auto* anim = movement->GetComponent<Animator>();
    // Walking and standing both set animation states, so the movement has to leave StateUp alone
    // while it holds this value. Otherwise mining would break off at the next frame.
    anim->SetInteger("StateUp", 3);
    stick->_joystickValue = Vec2(0, 1);  // as a held stick sends it every frame
    Step(world->scene(), 3);
    EXPECT_EQ(anim->GetInteger("StateUp"), 3);
    stick->_joystickValue = Vec2(0, 0);  // as a held stick sends it every frame
    Step(world->scene(), 3);
    EXPECT_EQ(anim->GetInteger("StateUp"), 3);

    // PlaySound depends on this switch, so it is set before the call.
    world->prefs.SetInt("SoundEnable", 1);
    movement->PlaySound();
    auto* step = world->scene().Find("Hero/Step")->GetComponent<AudioSource>();
    EXPECT_TRUE(step->IsPlaying());
    movement->IsCanMove(false);
    // The stick keeps pushing after the freeze, which shows that the freeze wins over input and
    // doesn't merely wait for it to end.
    stick->_joystickValue = Vec2(1, 0);  // as a held stick sends it every frame
    Step(world->scene(), 3);
    EXPECT_EQ(movement->GetComponent<RigidBody>()->Velocity(), Vec3(0));
    EXPECT_FALSE(step->IsPlaying());
    world->prefs.SetInt("SoundEnable", 0);
    movement->PlaySound();
    EXPECT_FALSE(step->IsPlaying());
}

TEST_F(Joystick, TheTurnAroundEndsFacingBackwards) {
    movement->StartRotation();
    Step(world->scene(), 600);
    // Ten seconds are ample for the turn; the coroutine must end by itself and not keep steering
    // the hero afterwards.
    EXPECT_FALSE(movement->IsRunning(movement->startRotationCoroutine));
    EXPECT_NEAR(movement->transform().Forward().z, -1.0f, 1e-2f);
}

}  // namespace
}  // namespace outpost::testing
