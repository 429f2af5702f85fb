/*
 * Checks the physics world's sphere overlaps and raycasts, the repeatability of the simulation,
 * and the loading and dumping of body and collider fields. The fixture gives each of its tests a
 * fresh world with three layers; a test adds active objects, changes them or runs steps, then
 * compares the names or counts that come back. The overlap tests go from hand-placed shapes with
 * known distances to hundreds of random ones, judged by the distance to each collider's closest
 * point. The last two tests build worlds without the fixture.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "physics_test_support.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/SphereCollider.h"

namespace outpost {
namespace {

class PhysicsOverlapTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = testing::MakeWorld();
        scene = &world->scene();
        // The tests pass layers as numbers, so the order here matters: 0 is Default, 1 is Enemy
        // and 2 is Point.
        scene->SetLayers({"Default", "Enemy", "Point"});
    }
    // Layer, position and trigger flag are set before Activate, so the collider enters the scene
    // with them in place. Sizes, centres and rotations are set by the tests afterwards, on a
    // collider that is already live, so the queries must pick up such late changes too.
    template <class C>
    C* Add(const std::string& name, Vec3 at, int layer, bool trigger = false) {
        SceneObject* o = scene->CreateObject(name);
        o->layer = layer;
        o->transform.SetPosition(at);
        C* c = o->AddComponent<C>();
        c->isTrigger = trigger;
        scene->Activate(*o);
        return c;
    }
    // Keeps the order of the list, so comparing the result with a vector of names checks the order
    // as well as the members.
    std::vector<std::string> Names(const std::vector<Collider*>& list) {
        std::vector<std::string> out;
        for (Collider* c : list) out.push_back(c->object().name);
        return out;
    }
    std::unique_ptr<World> world;
    Scene* scene = nullptr;
};

TEST_F(PhysicsOverlapTest, FiltersByMaskAndListsInJoinOrder) {
    auto* a = Add<SphereCollider>("A", Vec3(3, 0, 0), 1);
    Add<BoxCollider>("B", Vec3(-2, 0, 0), 0);
    Add<CapsuleCollider>("C", Vec3(0, 0, 4), 1);
    Add<BoxCollider>("Far", Vec3(40, 0, 0), 1);
    Add<SphereCollider>("Spot", Vec3(0, 0, -3), 2, true);
    PhysicsWorld& p = *scene->physics;
    EXPECT_EQ(Names(p.OverlapSphere(Vec3(0), 5, LayerMask::Of(1))), (std::vector<std::string>{"A", "C"}));
    // With no mask or trigger argument a query covers all layers and triggers too, so Spot is
    // listed. Far, 40 units out, stays beyond the radius of 5 in all of these queries.
    EXPECT_EQ(Names(p.OverlapSphere(Vec3(0), 5)), (std::vector<std::string>{"A", "B", "C", "Spot"}));
    EXPECT_EQ(Names(p.OverlapSphere(Vec3(0), 5, LayerMask::All(), QueryTriggers::Ignore)),
              (std::vector<std::string>{"A", "B", "C"}));
    // Re-joining puts a collider last: the order follows the history, not the distance.
    a->SetEnabled(false);
    EXPECT_EQ(Names(p.OverlapSphere(Vec3(0), 5, LayerMask::Of(1))), (std::vector<std::string>{"C"}));
    a->SetEnabled(true);
    EXPECT_EQ(Names(p.OverlapSphere(Vec3(0), 5, LayerMask::Of(1))), (std::vector<std::string>{"C", "A"}));
}

TEST_F(PhysicsOverlapTest, MeetsTheShapeNotItsBox) {
    // A turned box whose bounding box reaches the sphere while the box itself does not.
    auto* box = Add<BoxCollider>("Turned", Vec3(0), 0);
    box->size = Vec3(2);
    box->transform().SetEulerAngles(Vec3(0, 45, 0));
    PhysicsWorld& p = *scene->physics;
    const float corner = std::sqrt(2.0f);  // the turned corner reaches 1.414 along x
    // The centre lies inside the bounding box, which reaches 1.414 along x and z. The turned face,
    // however, is 1 from the origin along the diagonal and this point is about 1.838 out, which
    // leaves a gap of about 0.84 against a radius of 0.2.
    EXPECT_EQ(p.OverlapSphere(Vec3(1.3f, 0, 1.3f), 0.2f).size(), 0u);
    // These two queries bracket the corner: a gap of 0.15 is within the radius of 0.2, a gap of
    // 0.25 is not.
    EXPECT_EQ(p.OverlapSphere(Vec3(corner + 0.15f, 0, 0), 0.2f).size(), 1u);
    EXPECT_EQ(p.OverlapSphere(Vec3(corner + 0.25f, 0, 0), 0.2f).size(), 0u);
}

TEST_F(PhysicsOverlapTest, SeesMovesMadeThisFrameAndLayerChanges) {
    auto* s = Add<SphereCollider>("S", Vec3(0), 1);
    PhysicsWorld& p = *scene->physics;
    ASSERT_EQ(p.OverlapSphere(Vec3(0), 1, LayerMask::Of(1)).size(), 1u);
    scene->Frame(0.02f);
    s->transform().SetPosition(Vec3(10, 0, 0));
    scene->Frame(0.001f);  // a frame without a physics step
    EXPECT_EQ(p.OverlapSphere(Vec3(0), 1, LayerMask::Of(1)).size(), 0u);
    EXPECT_EQ(p.OverlapSphere(Vec3(10, 0, 0), 1, LayerMask::Of(1)).size(), 1u);
    // No frame runs between this change and the query, so the mask has to be tested against the
    // object's present layer and not one remembered from when the collider joined.
    s->object().layer = 2;
    EXPECT_EQ(p.OverlapSphere(Vec3(10, 0, 0), 1, LayerMask::Of(1)).size(), 0u);
}

TEST_F(PhysicsOverlapTest, CollidersOfABodyAreFoundOneByOne) {
    SceneObject* tank = scene->CreateObject("Tank");
    tank->layer = 1;
    tank->AddComponent<RigidBody>()->isKinematic = true;
    tank->AddComponent<BoxCollider>();
    SceneObject* turret = scene->CreateObject("Turret", tank);
    turret->layer = 1;
    turret->transform.localPosition = Vec3(0, 3, 0);
    turret->AddComponent<SphereCollider>();
    // Activated once the whole hierarchy stands, so the turret's collider belongs to the tank's
    // body from the start. Both colliders share that body, yet queries must report each under its
    // own object.
    scene->Activate(*tank);
    PhysicsWorld& p = *scene->physics;
    EXPECT_EQ(Names(p.OverlapSphere(Vec3(0, 3, 0), 0.6f)), (std::vector<std::string>{"Turret"}));
    // The sphere spans y 0.3 to 2.7 and so reaches both the tank's box around the origin and the
    // turret around y 3, while the query before it stops at y 2.4, above the tank.
    EXPECT_EQ(Names(p.OverlapSphere(Vec3(0, 1.5f, 0), 1.2f)), (std::vector<std::string>{"Tank", "Turret"}));
    // Only the parent is moved; the turret has to be found at its derived world position (20, 3,
    // 0) after a frame too short for a physics step.
    tank->transform.SetPosition(Vec3(20, 0, 0));
    scene->Frame(0.001f);
    EXPECT_EQ(Names(p.OverlapSphere(Vec3(20, 3, 0), 0.6f)), (std::vector<std::string>{"Turret"}));
}

TEST_F(PhysicsOverlapTest, AgreesWithTheExactDistanceOfEveryShape) {
    // Many turned and scaled shapes, a ground bigger than everything, one far away, parts of
    // moving bodies: every query must list exactly the colliders within reach, in join order.
    Random& rng = world->random;
    std::vector<Collider*> all;
    auto* ground = Add<BoxCollider>("Ground", Vec3(0, -0.5f, 0), 0);
    ground->size = Vec3(400, 1, 400);
    all.push_back(ground);
    all.push_back(Add<SphereCollider>("Far", Vec3(5000, 0, -3000), 1));
    for (int i = 0; i < 300; ++i) {
        const Vec3 at(rng.Range(-60.0f, 60.0f), rng.Range(0.0f, 6.0f), rng.Range(-60.0f, 60.0f));
        Collider* c = nullptr;
        // The remainders mix the cases: i % 3 picks the shape, i % 2 the layer, and spheres with i
        // divisible by 7 are triggers. For example, 70 gives a trigger sphere on layer 0 that also
        // gets a body below.
        switch (i % 3) {
            case 0: {
                auto* b = Add<BoxCollider>("B", at, i % 2);
                b->size = Vec3(rng.Range(0.2f, 6.0f), rng.Range(0.2f, 3.0f), rng.Range(0.2f, 6.0f));
                c = b;
                break;
            }
            case 1: c = Add<SphereCollider>("S", at, i % 2, i % 7 == 0); break;
            default: {
                auto* k = Add<CapsuleCollider>("K", at, i % 2);
                k->height = rng.Range(1.0f, 5.0f);
                c = k;
            }
        }
        c->transform().SetEulerAngles(Vec3(rng.Range(0.0f, 360.0f), rng.Range(0.0f, 360.0f), rng.Range(0.0f, 360.0f)));
        c->transform().localScale = Vec3(rng.Range(0.5f, 2.0f));
        if (i % 10 == 0) {  // some move with a body
            // The collider is already active when its body is added. Switching the object off and
            // on sends it through activation again, now with the body present.
            c->object().AddComponent<RigidBody>()->useGravity = false;
            c->object().SetActive(false);
            c->object().SetActive(true);
        }
        all.push_back(c);
    }
    std::sort(all.begin(), all.end(), [](Collider* a, Collider* b) { return a->JoinOrder() < b->JoinOrder(); });
    PhysicsWorld& p = *scene->physics;
    // Nothing moves after these steps, so all 400 queries and their reference distances see the
    // same poses.
    testing::Steps(*scene, 3);
    for (int q = 0; q < 400; ++q) {
        const Vec3 c(rng.Range(-70.0f, 70.0f), rng.Range(-1.0f, 7.0f), rng.Range(-70.0f, 70.0f));
        // The divisors 4, 3 and 5 share no factor, so each mix of radius range, mask and trigger
        // rule turns up within 60 queries. Query 20, for example, has a large radius, the mask of
        // layer 1 (20 % 3 - 1) and ignores triggers.
        const float r = q % 4 == 0 ? rng.Range(20.0f, 40.0f) : rng.Range(0.1f, 8.0f);
        const LayerMask mask = q % 3 == 0 ? LayerMask::All() : LayerMask::Of(q % 3 - 1);
        const auto triggers = q % 5 == 0 ? QueryTriggers::Ignore : QueryTriggers::Collide;
        const std::vector<Collider*> got = p.OverlapSphere(c, r, mask, triggers);
        ASSERT_TRUE(std::is_sorted(got.begin(), got.end(),
                                   [](Collider* a, Collider* b) { return a->JoinOrder() < b->JoinOrder(); }));
        for (Collider* x : all) {
            if (!mask.Contains(x->object().layer) || (x->isTrigger && triggers == QueryTriggers::Ignore)) {
                EXPECT_EQ(std::count(got.begin(), got.end(), x), 0);
                continue;
            }
            // The reference answer: a sphere reaches a shape when the shape's closest point is
            // nearer to the centre than the radius.
            const float d = glm::length(x->ClosestPoint(c) - c);
            // The margin grows with the radius: 0.001 up to a radius of 1, and 0.04 at a radius of
            // 40.
            if (std::abs(d - r) < 1e-3f * std::max(1.0f, r)) continue;  // too close to call in floats
            // Counting instead of searching also catches a collider that is listed twice.
            EXPECT_EQ(std::count(got.begin(), got.end(), x), d < r ? 1 : 0)
                << "query " << q << " at distance " << d << " of radius " << r;
        }
    }
}

// A unit's body: a kinematic body with its capsule on its own object, off its origin. Whatever
// changes (the body moves and turns, the capsule's centre or size, the object's scale, its sign
// included, a parent taken and left), queries and triggers find it where its shape now is.
TEST_F(PhysicsOverlapTest, ABodysOwnColliderFollowsItsCentreSizeAndScale) {
    auto* capsule = Add<CapsuleCollider>("Unit", Vec3(0), 1);
    capsule->radius = 0.4f;
    capsule->height = 2;
    capsule->center = Vec3(0, 1, 0.5f);
    SceneObject& unit = capsule->object();
    unit.AddComponent<RigidBody>()->isKinematic = true;
    // Parked far below the unit and on layer 2, so it neither touches the capsule between checks
    // nor shows up in the queries for layer 1. It has no body; the unit's kinematic body is what
    // lets the two meet.
    auto* zone = Add<BoxCollider>("Zone", Vec3(0, -50, 0), 2, true);
    zone->size = Vec3(1);
    std::vector<std::string> log;
    zone->object().AddComponent<testing::ContactLog>(&log);
    SceneObject* holder = scene->CreateObject("Holder");
    holder->transform.SetPosition(Vec3(0, 0, 3));
    scene->Activate(*holder);
    struct Change {
        const char* name;
        std::function<void()> apply;
    };
    // The changes add up, each applied on top of those before it, so their order matters. Once the
    // centre is raised to 3 and the scale is 2, for example, the capsule's centre lies 6 above the
    // unit's origin.
    const Change changes[] = {
        {"moved", [&] { unit.transform.SetPosition(Vec3(4, 0, -2)); }},
        {"turned", [&] { unit.transform.SetEulerAngles(Vec3(0, 90, 0)); }},
        {"centre raised", [&] { capsule->center = Vec3(0, 3, 0.5f); }},
        {"taller", [&] { capsule->height = 3.5f; }},
        {"scaled", [&] { unit.transform.localScale = Vec3(2); }},
        {"mirrored", [&] { unit.transform.localScale = Vec3(-2, 2, 2); }},
        {"under a parent", [&] { unit.transform.SetParent(&holder->transform, false); }},
        {"back at the root", [&] { unit.transform.SetParent(nullptr, true); }},
        {"centre back", [&] { capsule->center = Vec3(0, 1, -0.5f); }},
    };
    PhysicsWorld& p = *scene->physics;
    // Lets the world take in the starting pose first, so that each entry tests following a change
    // and not the first placement.
    testing::Steps(*scene, 1);
    for (const Change& c : changes) {
        SCOPED_TRACE(c.name);
        c.apply();
        testing::Steps(*scene, 1);
        // Computed after the change and valid for the whole inner loop, in which only the zone
        // moves.
        const WorldShape shape = capsule->ComputeWorldShape();
        const Vec3 axis = shape.rotation * Vec3(0, shape.halfHeight, 0);
        for (const Vec3& at : {shape.position, shape.position + axis, shape.position - axis}) {
            EXPECT_EQ(Names(p.OverlapSphere(at, 0.05f, LayerMask::Of(1))), (std::vector<std::string>{"Unit"}));
            // A point beside the capsule must find nothing, which shows that no stale or oversized
            // shape is left there. At radius 0.4 with an upright axis the point is 0.6 from the
            // centre and the query reaches in to 0.5, missing by 0.1.
            EXPECT_TRUE(p.OverlapSphere(shape.position + Vec3(shape.radius + 0.2f + std::abs(axis.x), 0, 0), 0.1f,
                                        LayerMask::Of(1))
                            .empty());
            // A small trigger box put on the shape's centre and end points is entered.
            log.clear();
            zone->transform().SetPosition(at);
            testing::Steps(*scene, 1);
            EXPECT_EQ(testing::Count(log, "Zone TriggerEnter Unit"), 1u);
            // The zone has to leave and a step has to see it leave; otherwise the next point on
            // the same capsule would continue the old contact and log no new enter.
            zone->transform().SetPosition(Vec3(0, -50, 0));
            testing::Steps(*scene, 1);
        }
    }
}

TEST_F(PhysicsOverlapTest, RaycastFindsTheNearestOnTheMask) {
    Add<BoxCollider>("Near", Vec3(0, 0, 5), 0);
    Add<BoxCollider>("Enemy", Vec3(0, 0, 10), 1);
    PhysicsWorld& p = *scene->physics;
    RaycastHit hit;
    ASSERT_TRUE(p.Raycast(Vec3(0), Vec3(0, 0, 1), 100, hit));
    EXPECT_EQ(hit.collider->object().name, "Near");
    // The box is centred at z 5 and its near face is half a unit closer. The ray of length 4 at
    // the end stops short of that face and must miss.
    EXPECT_NEAR(hit.distance, 4.5f, 0.05f);
    ASSERT_TRUE(p.Raycast(Vec3(0), Vec3(0, 0, 1), 100, hit, LayerMask::Of(1)));
    EXPECT_EQ(hit.collider->object().name, "Enemy");
    EXPECT_FALSE(p.Raycast(Vec3(0), Vec3(0, 0, 1), 4, hit));
}

TEST(PhysicsDeterminism, SameSceneSameHistorySamePoses) {
    // Each call builds its own world, so nothing carries over from the first run to the second.
    auto run = [] {
        auto world = testing::MakeWorld();
        Scene& scene = world->scene();
        SceneObject* ground = scene.CreateObject("Ground");
        ground->transform.SetPosition(Vec3(0, -0.5f, 0));
        ground->AddComponent<BoxCollider>()->size = Vec3(30, 1, 30);
        scene.Activate(*ground);
        for (int i = 0; i < 30; ++i) {
            SceneObject* o = scene.CreateObject("Box");
            // Offsets repeating every 5 and 3 boxes make an uneven pile with many contacts; box 7,
            // for example, starts at (0.6, 5.2, 0.25).
            o->transform.SetPosition(Vec3(float(i % 5) * 0.3f, 1.0f + float(i) * 0.6f, float(i % 3) * 0.25f));
            o->transform.SetEulerAngles(Vec3(float(i) * 7, float(i) * 13, 0));
            o->AddComponent<RigidBody>();
            o->AddComponent<BoxCollider>()->size = Vec3(0.4f);
            scene.Activate(*o);
        }
        testing::Steps(scene, 150);
        std::vector<Vec3> out;
        for (SceneObject* r : scene.Roots()) out.push_back(r->transform.Position());
        return out;
    };
    // Compared exactly, without a tolerance, because a difference in the last bit would grow over
    // further steps.
    EXPECT_EQ(run(), run());
}

TEST(PhysicsSceneFile, FieldsLoadAndTheDumpShowsThem) {
    auto world = testing::MakeWorld();
    Scene& scene = world->scene();
    scene.LoadFromString(R"({ "objects": [
      { "name": "Piece", "position": [0, 5, 0], "components": [
        { "type": "RigidBody", "mass": 2, "isKinematic": true, "velocity": [1, 0, 0], "freezeRotationY": true },
        { "type": "BoxCollider", "size": [1, 2, 3], "center": [0, 1, 0] },
        { "type": "CapsuleCollider", "radius": 0.3, "height": 1.8, "isTrigger": true, "enabled": false } ] } ] })");
    SceneObject* piece = scene.Find("Piece");
    auto* body = piece->GetComponent<RigidBody>();
    EXPECT_EQ(body->mass, 2);
    EXPECT_TRUE(body->IsKinematic());
    EXPECT_TRUE(body->freezeRotationY);
    auto* box = piece->GetComponent<BoxCollider>();
    EXPECT_EQ(box->size, Vec3(1, 2, 3));
    // The centre offset puts the box at y 6, and a depth of 3 makes it reach z 1.5, so a point at
    // z 1.4 is inside.
    EXPECT_EQ(scene.physics->OverlapSphere(Vec3(0, 6, 1.4f), 0.05f).size(), 1u) << "centre and size are honoured";
    nlohmann::json dump;
    // The components write into one shared object, and the colliders append to a list in component
    // order, so index 1 is the capsule. It is dumped although it is disabled.
    for (auto& c : piece->Components()) c->DumpState(dump);
    EXPECT_EQ(dump["rigidbody"]["isKinematic"], true);
    ASSERT_EQ(dump["colliders"].size(), 2u);
    EXPECT_EQ(dump["colliders"][1]["type"], "CapsuleCollider");
    EXPECT_EQ(dump["colliders"][1]["enabled"], false);
    EXPECT_EQ(dump["colliders"][1]["isTrigger"], true);
}

}  // namespace
}  // namespace outpost
