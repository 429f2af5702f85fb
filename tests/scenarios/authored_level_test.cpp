#include <gtest/gtest.h>

#include <algorithm>

#include <glm/geometric.hpp>

#include "TestWorld.h"
#include "construction/BuildController.h"
#include "hero/PlayerController.h"
#include "platform/animation/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/render/Particles.h"

namespace outpost::testing {
namespace {

// The authored level binds what the hero and the construction sites need to the right objects.
class AuthoredLevel : public ::testing::Test {
protected:
    void SetUp() override {
        world = MakeWorld();
        scene().Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
        hero = scene().FindFirst<PlayerController>();
        ASSERT_NE(hero, nullptr);
    }
    Scene& scene() { return world->scene(); }
    std::unique_ptr<World> world;
    PlayerController* hero = nullptr;
};

TEST_F(AuthoredLevel, TheHerosDeathHidesTheHud) {
    SceneObject* hud = scene().Find("Canvas");
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(hero->cameraUpLayer.Get(), hud);
    hero->GetDamage(10000);
    EXPECT_FALSE(hud->ActiveSelf());
    hero->Revive();
    EXPECT_TRUE(hud->ActiveSelf());
}

TEST_F(AuthoredLevel, AnUpgradeOfTheHerosLooksFlashesAtHisFeet) {
    hero->transform().SetPosition(Vec3(3, 0, -2));
    hero->ChangeProgressionArmor();
    SceneObject* fx = nullptr;
    for (auto& root : scene().Roots())
        if (root->name == "LevelingEffect") fx = root;
    ASSERT_NE(fx, nullptr);
    Ref<SceneObject> effect(fx);
    const Vec3 at = fx->transform.Position();
    EXPECT_FLOAT_EQ(at.x, 3);
    EXPECT_FLOAT_EQ(at.z, -2);
    EXPECT_GT(at.y, 0);  // the template's own height, off the ground
    // The sparks are thrown where the hero stands, not where the template was authored.
    auto* sparks = fx->GetComponent<ParticleBurst>();
    ASSERT_NE(sparks, nullptr);
    ASSERT_FALSE(sparks->Particles().empty());
    float farthest = 0;
    for (const auto& p : sparks->Particles()) farthest = std::max(farthest, glm::distance(p.position, at));
    EXPECT_LT(farthest, 0.01f);
    Step(scene(), 180);
    EXPECT_FALSE(effect);  // it removes itself
}

TEST_F(AuthoredLevel, EverySiteAnimatesItsOwnScaffoldAndSoundsItsCompletionFromTheLevelsSounds) {
    AudioSource* completion = scene().Find("SoundManager/BuildComplete")->GetComponent<AudioSource>();
    ASSERT_NE(completion, nullptr);
    for (const char* path : {"Base/BuildMine", "Base/BuildBarracks", "Base/BuildTurret"}) {
        SCOPED_TRACE(path);
        SceneObject* siteObject = scene().Find(path);
        auto* site = siteObject->GetComponent<BuildController>();
        ASSERT_NE(site->animationBuilding.Get(), nullptr);
        EXPECT_EQ(site->animationBuilding.Get(), siteObject->GetComponent<Animation>());
        EXPECT_EQ(site->soundComplete.Get(), completion);
    }
    // The first site is under construction, so its animation plays; the hidden ones have not
    // started theirs.
    EXPECT_TRUE(scene().Find("Base/BuildMine")->GetComponent<Animation>()->IsActiveAndEnabled());
    EXPECT_TRUE(scene().Find("Base/BuildMine")->GetComponent<Animation>()->IsPlaying());
    EXPECT_FALSE(scene().Find("Base/BuildBarracks")->GetComponent<Animation>()->Enabled());
    EXPECT_TRUE(completion->object().ActiveInHierarchy());
}

}  // namespace
}  // namespace outpost::testing
