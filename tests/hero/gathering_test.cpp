#include <gtest/gtest.h>

#include <limits>

#include "HeroScene.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Collision.h"

namespace outpost::testing {
namespace {

// A contact as the physics system reports it, for driving the hero's handlers directly.
Collision Touching(SceneObject& other) {
    // The collider is the one field filled in, so such a contact suits handlers that find
    // everything they need through it.
    Collision c;
    c.collider = other.GetComponent<Collider>();
    return c;
}

SceneObject& Rock(SceneObject* deposit) { return *deposit->Find("Rock"); }

TEST_F(HeroTest, BreakingADepositHasACooldownOfOneSecond) {
    Load();
    SceneObject* a = Deposit(Vec3(3, 0, 0));
    SceneObject* b = Deposit(Vec3(4, 0, 0));
    // These two are never touched; they set the count. The first break leaves three deposits and
    // starts no respawn, the second leaves two and does.
    Deposit(Vec3(20, 0, 0));
    Deposit(Vec3(30, 0, 0));
    ASSERT_EQ(hero->resources.size(), 4u);
    prefs().SetInt("VibrationEnable", 1);
    hero->OnCollisionStay(Touching(Rock(a)));
    EXPECT_FALSE(Rock(a).ActiveSelf());
    EXPECT_TRUE(a->Find("Drops")->ActiveSelf());
    EXPECT_EQ(hero->_animator->GetInteger("StateUp"), static_cast<int>(StateAnim::Mining));
    EXPECT_EQ(world->haptics.ImpactCount(), 1);
    hero->OnCollisionStay(Touching(Rock(b)));  // within the second
    EXPECT_TRUE(Rock(b).ActiveSelf());
    // At 60 frames a second, 61 frames end just past the one-second cooldown.
    Step(scene(), 61);
    hero->OnCollisionStay(Touching(Rock(b)));
    EXPECT_FALSE(Rock(b).ActiveSelf());
    EXPECT_EQ(world->haptics.ImpactCount(), 2);
    // Two deposits were left, so the respawner put a new one where the first stood.
    EXPECT_EQ(hero->resources.size(), 3u);
}

// The count left after the break has to match exactly: two while the mine is locked, one once it
// is unlocked. Starting with two and a locked mine leaves one, and nothing respawns, so fewer
// deposits is not enough.
TEST_F(HeroTest, RespawnStartsOnlyWhenTheRightNumberOfDepositsIsLeft) {
    struct Case {
        bool mineUnlocked;
        int depositsBefore;
        bool respawns;
    };
    for (const Case c : {Case{false, 4, false}, Case{false, 3, true}, Case{false, 2, false}, Case{true, 3, false},
                         Case{true, 2, true}}) {
        // A fresh load for each case keeps earlier deposits and the running break cooldown out of
        // the next one.
        Load();
        hero->IsUnlockMine(c.mineUnlocked);
        std::vector<SceneObject*> deposits;
        for (int i = 0; i < c.depositsBefore; ++i) deposits.push_back(Deposit(Vec3(5.0f * i + 3, 0, 0)));
        hero->OnCollisionStay(Touching(Rock(deposits[0])));
        auto* spawner = scene().FindFirst<SpawnResource>();
        // A respawn run replaces the broken deposit's root at once.
        Step(scene(), 1);
        // The broken deposit's position waits in this list until a run takes it, so an empty list
        // means that a run has started.
        const bool replaced = spawner->resourcesPosition.empty();
        EXPECT_EQ(replaced, c.respawns) << "unlocked " << c.mineUnlocked << ", deposits " << c.depositsBefore;
    }
}

TEST_F(HeroTest, DroppedPiecesFlyToTheHeroAndFakeOnesGiveNothing) {
    Load();
    SceneObject* d = Deposit(Vec3(3, 0, 0));
    Deposit(Vec3(30, 0, 0));
    Deposit(Vec3(40, 0, 0));
    // Refs are held instead of raw pointers because these objects are destroyed during the test,
    // and a Ref then tests false where a pointer would dangle.
    Ref<SceneObject> drop1(d->Find("Drops/Drop1"));
    Ref<SceneObject> drop2(d->Find("Drops/Drop2"));
    Ref<SceneObject> root(d);
    hero->OnCollisionStay(Touching(Rock(d)));  // leaves two deposits: the respawner replaces this one at once
    Step(scene(), 20);                         // still tumbling
    // The root goes before anything is credited, so the pieces must outlive their deposit and pay
    // on arrival.
    EXPECT_FALSE(root);
    EXPECT_EQ(hero->CurrentResource(), 0);
    Step(scene(), 240);
    EXPECT_EQ(hero->CurrentResource(), 2);  // the real piece's 2; the fake one's 5 never arrive
    EXPECT_FALSE(drop1);
    EXPECT_FALSE(drop2);
}

TEST_F(HeroTest, DeliveryHandsOnePieceEveryTenthOfASecondAndCompletesTheSite) {
    Load();
    hero->GetResource(4);
    BuildController* site = Site("SiteA");
    EXPECT_EQ(site->remainderResource, 3);
    SceneObject& siteObject = site->object();
    int frames = 0;
    // The contact is repeated each frame while the delivery keeps its own pace, which the frame
    // count measures. The limit of 200 ends the loop if delivery stalls.
    while (hero->CurrentResource() > 1 && frames < 200) {
        hero->OnCollisionStay(Touching(siteObject));  // the contact lasts
        Step(scene(), 1);
        ++frames;
    }
    EXPECT_EQ(hero->CurrentResource(), 1);
    EXPECT_EQ(site->currentResource, 3);
    // Three pieces at 0.1 s take 18 frames; the upper bound allows two more frames a piece.
    EXPECT_GE(frames, 18);  // about 0.1 s a piece
    EXPECT_LE(frames, 24);
    hero->OnCollisionStay(Touching(siteObject));  // a full site takes nothing
    // Twelve frames cover two delivery intervals, enough for a wrongly accepted fourth piece to
    // show.
    Step(scene(), 12);
    EXPECT_EQ(hero->CurrentResource(), 1);
    EXPECT_EQ(prefs().GetInt("currentResourceSiteA"), 3);
    EXPECT_EQ(scene().Find("SiteA/Counter")->GetComponent<Text>()->text, "3/3");
    Step(scene(), 121);  // two seconds after the last piece
    EXPECT_EQ(prefs().GetInt("SiteA"), 1);
    EXPECT_FALSE(siteObject.ActiveSelf());
    EXPECT_TRUE(scene().Find("Mine")->ActiveSelf());
    EXPECT_TRUE(scene().Find("SiteB")->ActiveSelf());
    EXPECT_EQ(hero->CurrentBuild(), 1);
    EXPECT_EQ(prefs().GetInt("CurrentBuild"), 1);
}

TEST_F(HeroTest, AHugeCarriedCountDrawsACappedStackAndStaysExact) {
    // A store can say the hero carries any count: the count is kept to the piece, the stack
    // draws at most its cap, and handing pieces away keeps it drawn while more are carried.
    const int kMax = std::numeric_limits<int32_t>::max();
    TempDir dir;
    const std::filesystem::path store = dir / "prefs.sqlite";
    {
        Prefs p;
        ASSERT_TRUE(p.Open(store));
        p.SetInt("Resources", kMax);
        ASSERT_TRUE(p.Commit());
    }
    Load(store);
    EXPECT_EQ(hero->CurrentResource(), kMax);
    EXPECT_EQ(hero->resourceControllers.size(), static_cast<size_t>(PlayerController::kMaxDrawnPieces));
    hero->GetResource(3);  // one more stays the most there can be
    EXPECT_EQ(hero->CurrentResource(), kMax);
    EXPECT_EQ(prefs().GetInt("Resources"), kMax);
    EXPECT_EQ(hero->resourceControllers.size(), static_cast<size_t>(PlayerController::kMaxDrawnPieces));
    SceneObject& siteObject = Site("SiteA")->object();
    for (int frame = 0; frame < 30; ++frame) {
        hero->OnCollisionStay(Touching(siteObject));
        Step(scene(), 1);
    }
    EXPECT_EQ(hero->CurrentResource(), kMax - 3);
    EXPECT_EQ(hero->resourceControllers.size(), static_cast<size_t>(PlayerController::kMaxDrawnPieces));

    // Just past the cap, the drawn stack goes down with the count once they meet.
    Load();
    hero->GetResource(PlayerController::kMaxDrawnPieces + 1);
    EXPECT_EQ(hero->resourceControllers.size(), static_cast<size_t>(PlayerController::kMaxDrawnPieces));
    for (int frame = 0; frame < 30; ++frame) {
        hero->OnCollisionStay(Touching(Site("SiteA")->object()));  // takes its 3
        Step(scene(), 1);
    }
    EXPECT_EQ(hero->CurrentResource(), PlayerController::kMaxDrawnPieces - 2);
    EXPECT_EQ(hero->resourceControllers.size(), static_cast<size_t>(hero->CurrentResource()));
}

TEST_F(HeroTest, GuidancePointsAtTheNearestDepositUntilEnoughIsCarriedThenAtTheSite) {
    Load();
    Deposit(Vec3(20, 0, 0));
    SceneObject* near = Deposit(Vec3(5, 0, 5));
    hero->ChangeMark();
    EXPECT_EQ(Tracked(), near->Find("Rock"));
    // Carrying exactly what the site needs is enough, and the marker switches without another call
    // to ChangeMark.
    hero->GetResource(3);  // SiteA needs 3
    EXPECT_EQ(Tracked(), &Site("SiteA")->object());
    EXPECT_EQ(marker->TrackedObjects().size(), 1u);
}

TEST_F(HeroTest, WithEveryDepositBrokenTheFinderMarksNothing) {
    Load();
    hero->ChangeMark();
    Step(scene(), 60);
    EXPECT_EQ(Tracked(), nullptr);
    SceneObject* d = Deposit(Vec3(5, 0, 0));
    // The finder keeps searching at intervals after finding nothing, so a deposit added later is
    // picked up without a new request.
    Step(scene(), 31);  // the finder's next turn
    EXPECT_EQ(Tracked(), d->Find("Rock"));
}

}  // namespace
}  // namespace outpost::testing
