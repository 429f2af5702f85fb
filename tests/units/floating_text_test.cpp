/*
 * Checks objects that live for a short time and then remove themselves: floating texts, and
 * effects that may play a sound as they start. The fixture builds a world with one object, "Spot",
 * and the tests spawn templates into it or load a small scene of their own. Time moves only
 * through Step, so lifetimes are checked by counting frames of 1/64 s. A Ref taken while the
 * object lives tells afterwards whether it is gone.
 */
#include <gtest/gtest.h>

#include "TestWorld.h"
#include "platform/audio/AudioSource.h"
#include "platform/scene/TemplateCache.h"
#include "units/DestroyController.h"
#include "units/TextController.h"

namespace outpost::testing {
namespace {

constexpr float kDt = 1.0f / 64;  // exact in binary: frame counts are exact times

class ShortLived : public ::testing::Test {
protected:
    void SetUp() override {
        world = MakeWorld();
        // The level's layers: the floating text lives on "UI".
        world->scene().LoadFromString(
            R"({ "layers": ["Default", "Ground", "Player", "Enemy", "Building", "Resource", "UI"],
                                           "objects": [ { "name": "Spot" } ] })");
        Step(scene(), 1, kDt);
    }
    Scene& scene() { return world->scene(); }
    // The Template points at what the world's cache returned, so use it only while `world` lives.
    Template Load(const char* path) { return Template{path, &world->templates.Get(path)}; }
    std::unique_ptr<World> world;
};

TEST_F(ShortLived, AFloatingTextShowsOnlyTheSpotsPitch) {
    SceneObject* spot = scene().Find("Spot");
    spot->transform.SetPosition({3, 2, -1});
    // Turned on all three axes, so that a yaw or roll carried over to the text would show.
    spot->transform.SetEulerAngles({30, 70, 15});
    TextController* text =
        TextController::Spawn(scene(), Load("templates/floating_text.json"), spot->transform);
    ASSERT_NE(text, nullptr);
    const Transform& t = text->transform();
    EXPECT_NEAR(glm::distance(t.Position(), Vec3(3, 2, -1)), 0, 1e-5);
    // The pitch is read back from the transform, so the test compares with the angle the spot
    // itself reports.
    const Vec3 expectedPitch = QuatFromEuler({spot->transform.EulerAngles().x, 0, 0}) * kForward;
    EXPECT_NEAR(glm::distance(t.Forward(), expectedPitch), 0, 1e-5);
    // A roll about the forward axis leaves Forward() unchanged, so yaw and roll are checked as
    // angles too.
    const Vec3 euler = t.EulerAngles();
    EXPECT_NEAR(euler.y, 0, 1e-3);
    EXPECT_NEAR(euler.z, 0, 1e-3);
}

TEST_F(ShortLived, GainAndDamageTextsAreShownAsFormatted) {
    TextController* text =
        TextController::Spawn(scene(), Load("templates/floating_text.json"), scene().Find("Spot")->transform);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(text->textChange.Get(), nullptr);
    text->ChangeText(TextController::GainText(25));
    EXPECT_EQ(text->textChange->text, "+25 <sprite=0>");
    text->ChangeText(TextController::DamageText(7));
    EXPECT_EQ(text->textChange->text, "-7");
}

TEST_F(ShortLived, AnEmptyTemplateSpawnsNothing) {
    // Callers get null here and must be ready for it.
    EXPECT_EQ(TextController::Spawn(scene(), Template{}, scene().Find("Spot")->transform), nullptr);
}

TEST_F(ShortLived, AFloatingTextGoesItsLifetimeAfterItsFirstFrame) {
    TextController* text =
        TextController::Spawn(scene(), Load("templates/floating_text.json"), scene().Find("Spot")->transform);
    ASSERT_NE(text, nullptr);
    // The frame counts below hold only for a lifetime of one second, which comes from the
    // template.
    ASSERT_FLOAT_EQ(text->cooldownDestroy, 1.0f);
    Ref<SceneObject> copy(&text->object());
    Step(scene(), 1, kDt);  // its first frame: the lifetime starts here
    // The first frame counts as time zero, so 63 more make 63/64 s and the text is still there;
    // the next one reaches 64/64.
    Step(scene(), 63, kDt);
    EXPECT_TRUE(copy);
    Step(scene(), 1, kDt);  // one second after its first frame
    EXPECT_FALSE(copy);
}

struct SoundCase {
    const char* name;
    int stored;  // -1: missing
    bool heard;
};

class EffectSound : public ShortLived, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(EffectSound, AnEffectIsHeardOnlyWithSoundOnAndRemovesItself) {
    const SoundCase& c = GetParam();
    // A negative value writes nothing, so the effect runs without a stored setting.
    if (c.stored >= 0) world->prefs.SetInt("SoundEnable", c.stored);
    SceneObject* fx = scene().Instantiate(Load("templates/explosion.json"), Vec3(0), Quat(1, 0, 0, 0));
    auto* sound = fx->GetComponent<AudioSource>();
    auto* removal = fx->GetComponent<DestroyController>();
    ASSERT_NE(removal, nullptr);
    ASSERT_EQ(removal->audioSourceExplosion.Get(), sound);
    Ref<SceneObject> alive(fx);
    Step(scene(), 1, kDt);
    EXPECT_EQ(sound->PlayCount(), c.heard ? 1 : 0);
    Step(scene(), 63, kDt);
    EXPECT_TRUE(alive);
    EXPECT_EQ(sound->PlayCount(), c.heard ? 1 : 0);  // once, at its start
    Step(scene(), 1, kDt);
    EXPECT_FALSE(alive);
}

// Only a stored 1 turns the sound on; 2 is as silent as 0 or no value. The names become part of
// the test names, so they must be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Table, EffectSound,
                         ::testing::Values(SoundCase{"Missing", -1, false}, SoundCase{"Off", 0, false},
                                           SoundCase{"On", 1, true}, SoundCase{"Two", 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShortLived, AnEffectWithoutASoundIsRemovedSilently) {
    // Sound is switched on so that the missing audio source, not the setting, is what keeps this
    // effect silent.
    world->prefs.SetInt("SoundEnable", 1);
    scene().LoadFromString(R"({ "objects": [ { "name": "Fx", "components": [
        { "type": "DestroyController", "cooldownDestroy": 0.5 } ] } ] })");
    Ref<SceneObject> fx(scene().Find("Fx"));
    // 0.5 s is 32 frames after the first: at frame 31 only 30/64 s have passed, at frame 33 the
    // full 32/64.
    Step(scene(), 31, kDt);
    EXPECT_TRUE(fx);
    Step(scene(), 2, kDt);
    EXPECT_FALSE(fx);
}

}  // namespace
}  // namespace outpost::testing
