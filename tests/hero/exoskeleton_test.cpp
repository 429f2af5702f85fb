#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <glm/geometric.hpp>
#include <nlohmann/json.hpp>

#include "TestWorld.h"
#include "hero/AttackExosceleton.h"
#include "hero/ExoskeletonController.h"
#include "hero/ExoskeletonLogic.h"
#include "hero/PlayerController.h"
#include "hero/ShotController.h"
#include "level/WaveController.h"
#include "monetisation/AdsController.h"
#include "platform/animation/Animator.h"
#include "platform/app/ScriptPlayer.h"
#include "platform/audio/AudioSource.h"
#include "platform/navigation/NavAgent.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/MeshRenderer.h"
#include "platform/ui/UiSystem.h"
#include "units/BotController.h"

namespace outpost::testing {
namespace {

// Seconds divides by this, while the waiting loops count 60 frames to the second, so changing it
// would alter the length of those waits.
constexpr float kDt = 1.0f / 60;

// The authored level from a store at `level`, past the first-start windows, with the sound on.
class Exoskeleton : public ::testing::Test {
protected:
    // Level 0 leaves NumberWave out of the store, as on a first start. The function returns void
    // because the ASSERT macros leave it with a plain return.
    void Start(int level, std::vector<std::pair<std::string, int>> keys = {}) {
        {
            // Lives in its own scope so that the store is closed before the second world opens the
            // same file.
            auto seed = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
            if (level > 0) seed->prefs.SetInt("NumberWave", level);
            seed->prefs.SetInt("SoundEnable", 1);
            // Written last, so a pair given by the test replaces the level or sound value set
            // above.
            for (const auto& [key, value] : keys) seed->prefs.SetInt(key, value);
        }
        world = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
        // An enemy soldier with a second body collider (armour plates): one unit, two colliders.
        world->templates.Put("templates/test_armoured_soldier.json", R"({
            "template": "templates/units/enemy_soldier.json",
            "children": [ { "name": "Plates", "layer": "Enemy", "components": [
                { "type": "BoxCollider", "size": [0.9, 0.6, 0.5], "center": [0, 1.3, 0] } ] } ] })");
        scene().Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
        ASSERT_TRUE(PassFirstStart(scene()));
        exo = scene().FindFirst<ExoskeletonController>();
        hero = scene().FindFirst<PlayerController>();
        ASSERT_TRUE(exo && hero);
        body = exo->_exoskeletonLogic.Get();
        attack = scene().Find("Hero/ExoAttack")->GetComponent<AttackExosceleton>();
        ASSERT_TRUE(body && attack);
    }
    Scene& scene() { return world->scene(); }
    // Adding a half rounds to the nearest frame. Without it a quotient just under a whole number
    // would lose a frame; 3.4 s gives 204.
    void Seconds(float s) { Step(scene(), static_cast<int>(s / kDt + 0.5f), kDt); }
    // Asks for visibility through all parents, not just the object's own flag. A path that is not
    // found counts as not shown, so a check for false depends on the path being spelled correctly.
    bool Shown(const std::string& path) {
        const SceneObject* o = scene().Find(path);
        return o && o->ActiveInHierarchy();
    }
    // Steps one frame after the click, whether it hit or not, so callers see the scene after it
    // has reacted.
    bool Tap(const std::string& path) {
        const bool clicked = UiSystem::Of(scene())->Click(path);
        Step(scene(), 1, kDt);
        return clicked;
    }
    bool AdReady() { return world->ads->IsRewardedAdReady(AdsController::adUnitReward(*world)); }
    // Waits for at most 600 frames. During a ride the ride's timer runs on in the meantime.
    void WaitForAd() {
        for (int i = 0; i < 10 * 60 && !AdReady(); ++i) Step(scene(), 1, kDt);
        ASSERT_TRUE(AdReady());
    }
    // The local ad network's next advertisement ends `outcome` ("reward", "close", "fail").
    void NextAd(const char* outcome) {
        // Goes through the handler that script events use. It has to come before the advertisement
        // is shown, since it decides how the next one ends.
        world->AppState<ScriptHooks>().handlers.at("ad").Emit(nlohmann::json{{"ad", outcome}});
    }
    // Steps until the condition holds or the time is used up, and returns whether it held. The
    // condition is tested before each frame, so one that is already true costs no time, and once
    // more at the end, so it must have no side effects.
    template <class Pred>
    bool Within(float seconds, Pred done) {
        for (int i = 0; i < static_cast<int>(seconds * 60) && !done(); ++i) Step(scene(), 1, kDt);
        return done();
    }
    // The offer opened, the advertisement watched to its reward, the hero in the exoskeleton.
    void Ride() {
        // The offer is opened only once an advertisement is ready, so that accepting it can show
        // one straight away. The 15 s below leave room for it to play to its end.
        WaitForAd();
        exo->OpenExoskeletonWidnow();
        ASSERT_TRUE(Tap("ExoskeletonWindow/Window/Accept"));
        ASSERT_TRUE(Within(15, [&] { return hero->IsEquipExosceleton(); }));
    }
    // Returns null when nothing could be instantiated, so callers check the result before using
    // it. The unit is turned by 180 degrees about the vertical axis.
    BotController* Enemy(const Vec3& at, const char* path = "templates/units/enemy_soldier.json") {
        const Template t{path, &world->templates.Get(path)};
        SceneObject* o = scene().Instantiate(t, at, QuatFromEuler(Vec3(0, 180, 0)));
        return o ? o->GetComponent<BotController>() : nullptr;
    }
    // The animator keeps separate states for arms (stateAnimUp) and legs (stateAnimDown), which is
    // why tests read the two apart.
    int UpperState() { return body->animator->GetInteger("stateAnimUp"); }
    NavAgent* Agent() { return body->GetComponent<NavAgent>(); }
    Vec3 Waypoint(size_t i) { return body->points[i]->transform.Position(); }

    // Declared before world and therefore destroyed after it, so the world is gone before the
    // directory that holds its store.
    TempDir dir;
    std::unique_ptr<World> world;
    ExoskeletonController* exo = nullptr;
    PlayerController* hero = nullptr;
    ExoskeletonLogic* body = nullptr;
    AttackExosceleton* attack = nullptr;
};

TEST_F(Exoskeleton, HiddenOnTheFirstLevelAndShownByTheWinThatMakesTheSecond) {
    Start(0);
    EXPECT_FALSE(Shown("Exoskeleton/Mech"));
    Seconds(1);
    EXPECT_FALSE(Shown("Exoskeleton/Mech"));

    // Called directly, without playing the wave. The mech has to appear at once, with no frame in
    // between.
    scene().FindFirst<WaveController>()->Win();
    ASSERT_EQ(world->prefs.GetInt("NumberWave"), 2);
    EXPECT_TRUE(Shown("Exoskeleton/Mech"));
    // Shown, it walks its loop from the first waypoint.
    const Vec3 from = body->transform().Position();
    Seconds(2);
    EXPECT_GT(glm::distance(body->transform().Position(), from), 2.0f);
    EXPECT_EQ(Agent()->Destination(), Waypoint(0));
}

TEST_F(Exoskeleton, PatrolsItsLoopOnTheNavigationMeshAndTheCloseButtonResumesTowardsTheSameWaypoint) {
    Start(2);
    ASSERT_TRUE(Shown("Exoskeleton/Mech"));
    // A whole lap: every waypoint reached in turn, and back to the first.
    std::vector<int> visited;
    // Records indexPoint whenever it changes, starting with the initial value. The fifth entry
    // closes the lap and ends the loop, well before the limit of 90 s if all goes well.
    for (int i = 0; i < 90 * 60 && visited.size() < 5; ++i) {
        if (visited.empty() || visited.back() != body->indexPoint) visited.push_back(body->indexPoint);
        Step(scene(), 1, kDt);
    }
    EXPECT_EQ(visited, (std::vector<int>{0, 1, 2, 3, 0}));
    EXPECT_TRUE(Agent()->IsOnNavMesh());

    ASSERT_TRUE(Within(20, [&] { return body->indexPoint == 1; }));
    // Moves it off waypoint 0, so that it is stopped in the middle of a leg.
    Seconds(1);
    exo->OpenExoskeletonWidnow();
    EXPECT_TRUE(Shown("ExoskeletonWindow/Window"));
    EXPECT_FALSE(Shown("Canvas"));
    EXPECT_TRUE(Agent()->IsStopped());
    Seconds(1);  // it comes to a halt
    const Vec3 stoppedAt = body->transform().Position();
    // The agent reports being stopped at once but the body needs a moment to halt, so drift is
    // measured only after the first second.
    Seconds(2);
    EXPECT_LT(glm::distance(body->transform().Position(), stoppedAt), 0.05f);
    EXPECT_EQ(body->animator->GetInteger("stateAnimDown"), 0);

    ASSERT_TRUE(Tap("ExoskeletonWindow/Window/Close"));
    EXPECT_FALSE(Shown("ExoskeletonWindow/Window"));
    EXPECT_TRUE(Shown("Canvas"));
    EXPECT_EQ(body->indexPoint, 1);
    EXPECT_FALSE(Agent()->IsStopped());
    EXPECT_EQ(Agent()->Destination(), Waypoint(1));
    Seconds(1);
    // The same index and destination could also be a body that stands still. Getting closer shows
    // that it really walks on.
    EXPECT_LT(glm::distance(body->transform().Position(), Waypoint(1)), glm::distance(stoppedAt, Waypoint(1)));
}

TEST_F(Exoskeleton, AnExtensionWithThreeSecondsLeftGivesAFreshRideOfTwiceTheDuration) {
    Start(2);
    Ride();
    EXPECT_TRUE(Shown("ExoskeletonSystem"));
    EXPECT_FALSE(Shown("ExoskeletonWindow/Window"));
    // On entering, parents change both ways: the hero's mesh hangs on the exoskeleton's hips, and
    // the exoskeleton's body hangs on the hero.
    EXPECT_EQ(exo->meshPlayer.Get()->Parent(), exo->hipsExoskeleton.Get());
    EXPECT_EQ(body->object().Parent(), &hero->object());
    EXPECT_FALSE(body->collider->Enabled());
    EXPECT_FALSE(Shown("Exoskeleton/Mech/Trigger"));

    ASSERT_TRUE(Within(exo->duration, [&] { return exo->timer <= 3.0f; }));
    WaitForAd();
    ASSERT_TRUE(Tap("ExoskeletonSystem/Panel/Extend"));
    const float frozen = exo->timer;
    Step(scene(), 30, kDt);
    // The reward may arrive within these 30 frames. The timer is compared only if it has not,
    // because the reward sets a new time.
    if (exo->multiplierTimer == 1) {
        EXPECT_EQ(exo->timer, frozen);  // still waiting for the reward
    }
    ASSERT_TRUE(Within(15, [&] { return exo->multiplierTimer == 2; }));

    // From the frame of the reward: twice the duration, not the 3 s left plus anything.
    int frames = 0;
    while (hero->IsEquipExosceleton() && frames < 200 * 60) {
        Step(scene(), 1, kDt);
        ++frames;
    }
    // Adding the time left would give about 3 s more, far outside the tolerance of two frames.
    EXPECT_NEAR(frames * kDt, 2 * exo->duration, 2 * kDt);
    EXPECT_EQ(exo->multiplierTimer, 1);
    EXPECT_FALSE(Shown("ExoskeletonSystem"));
    // Out of time: the hero steps out and the body walks on from where it stands.
    EXPECT_EQ(exo->meshPlayer.Get()->Parent(), &hero->object());
    // The body becomes a root object. It does not go back under the Exoskeleton object where it
    // stood before the first ride.
    EXPECT_EQ(body->object().Parent(), nullptr);
    EXPECT_TRUE(body->collider->Enabled());
    EXPECT_FALSE(Agent()->IsStopped());
}

TEST_F(Exoskeleton, AnAttackWithNoEnemyInTheSphereSwingsAndSoundsAndHitsNothing) {
    Start(2);
    Ride();
    // Just beyond the hit sphere.
    BotController* far = Enemy(scene().Find("Hero/ExoAttack/Centre")->transform.Position() +
                               Vec3(0, 0, attack->radiusDetect + 1.5f));
    ASSERT_NE(far, nullptr);
    // One frame lets the new unit start before its health is read.
    Step(scene(), 1, kDt);
    const int full = far->health;

    attack->Attack();
    EXPECT_EQ(UpperState(), static_cast<int>(StateAnimExosceleton::Attack));
    EXPECT_TRUE(attack->audioSourceAttack->IsPlaying());
    // IsCantAttack is false during a swing and true once the next one may begin, so the tests here
    // wait for true to find the attack ready.
    EXPECT_FALSE(attack->IsCantAttack());
    EXPECT_FALSE(attack->IsEndAttack());
    EXPECT_EQ(far->health, full);
    // Walking meanwhile moves the walker's legs; its arms finish the swing.
    const Vec2 press(540, 1500);
    // A press and a drag of 150 to the right are fed in as pointer events, so walking goes through
    // the same input as a finger on the joystick.
    scene().input.pointerEvents.push_back({PointerEvent::Kind::Down, press});
    scene().input.pointerEvents.push_back({PointerEvent::Kind::Drag, press + Vec2(150, 0)});
    Step(scene(), 6, kDt);
    EXPECT_EQ(body->animator->GetInteger("stateAnimDown"), static_cast<int>(StateAnimExosceleton::Walk));
    EXPECT_EQ(UpperState(), static_cast<int>(StateAnimExosceleton::Attack));
    // The swing ends in the authored clip, which makes the attack ready again, and the arms
    // walk with the legs.
    ASSERT_TRUE(Within(1, [&] { return attack->IsCantAttack(); }));
    EXPECT_TRUE(attack->IsEndAttack());
    // The arms take up the state of the legs only after the swing has ended, so two frames are
    // allowed for it.
    Step(scene(), 2, kDt);
    EXPECT_EQ(UpperState(), static_cast<int>(StateAnimExosceleton::Walk));
    scene().input.pointerEvents.push_back({PointerEvent::Kind::Up, press});
    Step(scene(), 2, kDt);
    EXPECT_EQ(body->animator->GetInteger("stateAnimDown"), static_cast<int>(StateAnimExosceleton::Idle));
    EXPECT_EQ(UpperState(), static_cast<int>(StateAnimExosceleton::Idle));
    EXPECT_EQ(far->health, full);
}

TEST_F(Exoskeleton, EveryEnemyInTheSphereTakesOneBlowPerAttack) {
    Start(2);
    Ride();
    // A known damage makes blows countable: 7 less is one, 14 less is two. The armoured soldier
    // would lose 14 at once if each collider were hit separately.
    attack->damage = 7;
    const Vec3 centre = scene().Find("Hero/ExoAttack/Centre")->transform.Position();
    std::vector<Ref<BotController>> inside{Ref<BotController>(Enemy(centre + Vec3(-1.2f, 0, 0.5f))),
                                           Ref<BotController>(Enemy(centre + Vec3(1.2f, 0, 0.5f))),
                                           Ref<BotController>(Enemy(centre + Vec3(0, 0, 1.5f),
                                                                    "templates/test_armoured_soldier.json"))};
    for (const auto& unit : inside) ASSERT_TRUE(unit);
    // One value serves for all three, as the armoured soldier is built on the same template.
    const int full = inside[0]->health;
    // The first contact in the trigger swings at once; the next swing waits for the clip.
    ASSERT_TRUE(Within(0.3f, [&] { return !attack->IsCantAttack(); }));
    for (const auto& unit : inside) EXPECT_EQ(unit->health, full - 7) << unit->object().name;
    // Waits on the first soldier only, then checks all of them in the same frame, so a blow that
    // reached them at different times would fail.
    ASSERT_TRUE(Within(1, [&] { return inside[0]->health == full - 14; }));
    for (const auto& unit : inside) EXPECT_EQ(unit->health, full - 14) << unit->object().name;
}

TEST_F(Exoskeleton, TheFirstBlowOfTheNextRideHitsOnlyWhoIsThereNow) {
    Start(2);
    Ride();
    attack->damage = 7;
    const Vec3 centre = scene().Find("Hero/ExoAttack/Centre")->transform.Position();
    Ref<BotController> earlier(Enemy(centre + Vec3(0, 0, 1)));
    ASSERT_TRUE(earlier);
    ASSERT_TRUE(Within(0.3f, [&] { return !attack->IsCantAttack(); }));
    // Ends the ride in the middle of the swing, before the clip makes the attack ready again.
    hero->GetDamage(10000);  // the ride ends with the soldier in the sphere
    ASSERT_TRUE(earlier);
    // Moved far away but kept alive, so that a blow dealt to a remembered target would still show
    // in its health.
    earlier->transform().SetPosition(Vec3(40, 0, -20));
    const int earlierHealth = earlier->health;
    // The collider is switched on again when the body returns, so this waits for the respawn.
    ASSERT_TRUE(Within(5, [&] { return body->collider->Enabled(); }));
    // Any health the next soldier loses must come from the exoskeleton, or the check below would
    // prove nothing.
    hero->_shotController->IsCanShot(false);  // the hero's gun leaves the next soldier alone

    // The next ride begins with another soldier at the walker's fists.
    Ref<BotController> now(Enemy(scene().Find("Hero/ExoAttack/Centre")->transform.Position() + Vec3(0, 0, 1)));
    ASSERT_TRUE(now);
    Step(scene(), 1, kDt);
    const int full = now->health;
    Ride();
    EXPECT_TRUE(Within(0.5f, [&] { return now->health < full; }));
    EXPECT_EQ(earlier->health, earlierHealth);
}

TEST_F(Exoskeleton, DeathDuringARideLetsTheHeroOutAndTheBodyComesBackAtItsSpawnPoint) {
    Start(2);
    Ride();
    const int health = hero->healthPoints;
    // Far more than the hero's own health, yet during a ride the damage ends the ride and leaves
    // healthPoints as they were.
    hero->GetDamage(10000);
    // The hero is out, alive and untouched; the exoskeleton lies where it fell.
    EXPECT_FALSE(hero->IsEquipExosceleton());
    EXPECT_FALSE(hero->isDie);
    EXPECT_EQ(hero->healthPoints, health);
    EXPECT_EQ(exo->meshPlayer.Get()->Parent(), &hero->object());
    EXPECT_EQ(body->object().Parent(), nullptr);
    EXPECT_FALSE(Shown("ExoskeletonSystem"));
    EXPECT_EQ(body->animator->GetInteger("stateAnimDown"), static_cast<int>(StateAnimExosceleton::Death));
    EXPECT_TRUE(body->animationFlashing->IsPlaying());
    const Vec3 fell = body->transform().Position();

    // The return falls between 3.4 s and 3.6 s after the fall: the mesh is still hidden after 204
    // frames and visible 12 frames later.
    Seconds(3.4f);
    EXPECT_FALSE(body->meshRenderer->object().ActiveSelf());  // exploded
    EXPECT_LT(glm::distance(body->transform().Position(), fell), 0.01f);
    Seconds(0.2f);
    EXPECT_TRUE(body->meshRenderer->object().ActiveSelf());
    const Vec3 spawn = body->placeToSpawn->transform.Position();
    // The height of the body is left out, and half a unit is allowed because it may already have
    // taken its first steps.
    EXPECT_LT(glm::distance(Vec3(body->transform().Position().x, 0, body->transform().Position().z), spawn), 0.5f);
    EXPECT_EQ(body->indexPoint, 0);
    EXPECT_EQ(Agent()->Destination(), Waypoint(0));
    EXPECT_TRUE(body->collider->Enabled());
    EXPECT_TRUE(body->trigger->ActiveSelf());
    // And the next ride can be had again.
    ASSERT_TRUE(Within(5, [&] { return glm::distance(body->transform().Position(), spawn) > 1.0f; }));
}

// The claims of the exoskeleton's advertisements end with the offer or the ride they belong
// to: a later advertisement, watched for another window, grants nothing here.
TEST_F(Exoskeleton, AnOfferClosedWhileItsAdvertisementWasNotReadyGrantsNothingLater) {
    Start(2);
    ASSERT_FALSE(AdReady());  // the network has not filled its first advertisement yet
    exo->OpenExoskeletonWidnow();
    ASSERT_TRUE(Tap("ExoskeletonWindow/Window/Accept"));
    // Accepting without a ready advertisement leaves a claim waiting, and closing the window has
    // to withdraw it.
    ASSERT_TRUE(Tap("ExoskeletonWindow/Window/Close"));
    EXPECT_FALSE(exo->isClaimRewardMerge);

    WaitForAd();
    AdsController::ShowRewardAD(*world, "claim_backup_units", false);
    ASSERT_TRUE(Within(15, [&] { return AdsController::State(*world).isGetReward; }));
    // Gives a claim that was left behind time to react to the reward before the checks.
    Seconds(1);
    EXPECT_FALSE(hero->IsEquipExosceleton());
    EXPECT_EQ(body->object().Parent(), scene().Find("Exoskeleton"));
}

// Closed early, the longer ride's advertisement leaves the ride as it was: it runs on from the
// time it had left and ends by its timer, and no later advertisement restarts it.
TEST_F(Exoskeleton, AnExtensionLeftUnrewardedRunsTheRideOnAndNothingGrantsItLater) {
    Start(2);
    Ride();
    WaitForAd();
    NextAd("close");
    ASSERT_TRUE(Tap("ExoskeletonSystem/Panel/Extend"));
    ASSERT_TRUE(Within(15, [&] { return !AdsController::IsShowAD(*world); }));
    Step(scene(), 2, kDt);
    EXPECT_FALSE(exo->isClaimRewardDuration);
    const float left = exo->timer;
    ASSERT_GT(left, 1.0f);
    Seconds(1);
    EXPECT_NEAR(exo->timer, left - 1, 0.05f);
    ASSERT_TRUE(Within(left + 1, [&] { return !hero->IsEquipExosceleton(); }));

    WaitForAd();
    AdsController::ShowRewardAD(*world, "claim_backup_units", false);
    ASSERT_TRUE(Within(15, [&] { return AdsController::State(*world).isGetReward; }));
    Seconds(1);
    EXPECT_EQ(exo->multiplierTimer, 1);
    EXPECT_FALSE(Shown("ExoskeletonSystem"));
    EXPECT_FALSE(hero->IsEquipExosceleton());
}

}  // namespace
}  // namespace outpost::testing
