#include <gtest/gtest.h>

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

class PhysicsSweepTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = testing::MakeWorld();
        scene = &world->scene();
        scene->SetLayers({"Default", "Enemy", "Point"});
    }
    template <class C>
    C* Add(const std::string& name, Vec3 at, int layer, SceneObject* parent = nullptr) {
        SceneObject* o = scene->CreateObject(name, parent);
        o->layer = layer;
        o->transform.SetPosition(at);
        C* c = o->AddComponent<C>();
        if (!parent) scene->Activate(*o);
        return c;
    }
    struct Seen {
        std::string name;
        float distance;
    };
    std::vector<Seen> Sweep(Vec3 from, Vec3 to, float radius, LayerMask mask = LayerMask::All(),
                            QueryTriggers triggers = QueryTriggers::Ignore) {
        scene->physics->SweepSphereAll(from, to, radius, mask, triggers, hits);
        std::vector<Seen> out;
        for (const RaycastHit& h : hits) out.push_back({h.collider->object().name, h.distance});
        return out;
    }
    static std::vector<std::string> Names(const std::vector<Seen>& seen) {
        std::vector<std::string> out;
        for (const Seen& s : seen) out.push_back(s.name);
        return out;
    }
    std::unique_ptr<World> world;
    Scene* scene = nullptr;
    std::vector<RaycastHit> hits;
};

// A 20 m path, far longer than anything on it is thick: every shape on the mask is listed
// once, nearest first, with the distance the sphere travelled to touch it.
TEST_F(PhysicsSweepTest, ListsEveryShapeAlongThePathNearestFirst) {
    Add<BoxCollider>("Wall", Vec3(0, 0, 5), 0)->size = Vec3(2, 2, 0.3f);
    Add<SphereCollider>("Unit", Vec3(0.3f, 0, 10), 1)->radius = 0.5f;
    Add<SphereCollider>("Spot", Vec3(0, 0, 7), 2)->isTrigger = true;
    Add<CapsuleCollider>("Aside", Vec3(3, 0, 12), 1);  // beside the path
    Add<BoxCollider>("Beyond", Vec3(0, 0, 30), 1);
    // A vehicle of two parts on one body: a hull and, on another layer, a turret above it.
    SceneObject* tank = scene->CreateObject("Tank");
    tank->layer = 1;
    tank->transform.SetPosition(Vec3(0, 0, 15));
    tank->AddComponent<RigidBody>()->isKinematic = true;
    tank->AddComponent<BoxCollider>()->size = Vec3(2, 1, 2);
    Add<SphereCollider>("Turret", Vec3(0, 1, 15), 0, tank)->radius = 0.4f;
    Add<SphereCollider>("Hatch", Vec3(0, 0, 16.5f), 1, tank)->radius = 0.3f;  // inside the path, behind the hull
    scene->Activate(*tank);

    const std::vector<Seen> all = Sweep(Vec3(0), Vec3(0, 0, 20), 0.1f);
    ASSERT_EQ(Names(all), (std::vector<std::string>{"Wall", "Unit", "Tank", "Hatch"}));
    EXPECT_NEAR(all[0].distance, 5 - 0.15f - 0.1f, 0.02f);
    EXPECT_NEAR(all[1].distance, 10 - std::sqrt(0.6f * 0.6f - 0.3f * 0.3f), 0.02f);
    EXPECT_NEAR(all[2].distance, 15 - 1 - 0.1f, 0.02f);
    EXPECT_NEAR(all[3].distance, 16.5f - 0.4f, 0.02f);
    EXPECT_EQ(hits[0].collider, scene->Find("Wall")->GetComponent<Collider>());
    EXPECT_NEAR(glm::distance(hits[0].normal, Vec3(0, 0, -1)), 0, 1e-3f);
    EXPECT_NEAR(hits[0].point.z, 4.85f, 0.02f);

    // The mask is read per collider, a body's parts included; triggers only when asked for.
    EXPECT_EQ(Names(Sweep(Vec3(0), Vec3(0, 0, 20), 0.1f, LayerMask::Of(1))),
              (std::vector<std::string>{"Unit", "Tank", "Hatch"}));
    EXPECT_EQ(Names(Sweep(Vec3(0, 1, 0), Vec3(0, 1, 20), 0.1f, LayerMask::Of(0))),
              (std::vector<std::string>{"Wall", "Turret"}));
    EXPECT_EQ(Names(Sweep(Vec3(0), Vec3(0, 0, 8), 0.1f, LayerMask::All(), QueryTriggers::Collide)),
              (std::vector<std::string>{"Wall", "Spot"}));
    // Backwards along the same line the order turns round.
    EXPECT_EQ(Names(Sweep(Vec3(0, 0, 12), Vec3(0, 0, -1), 0.1f)), (std::vector<std::string>{"Unit", "Wall"}));
}

TEST_F(PhysicsSweepTest, ShapesOverlappedAtTheStartComeFirstAtDistanceZero) {
    Add<BoxCollider>("Inside", Vec3(0), 1)->size = Vec3(2);
    Add<SphereCollider>("Grazed", Vec3(0, 0, -0.55f), 1)->radius = 0.5f;  // touched at the start only
    Add<BoxCollider>("Ahead", Vec3(0, 0, 3), 1);
    const std::vector<Seen> seen = Sweep(Vec3(0), Vec3(0, 0, 5), 0.1f);
    ASSERT_EQ(Names(seen), (std::vector<std::string>{"Inside", "Grazed", "Ahead"}));
    EXPECT_EQ(seen[0].distance, 0);
    EXPECT_EQ(seen[1].distance, 0);
    EXPECT_NEAR(seen[2].distance, 2.4f, 0.02f);
    // A sweep that goes nowhere is the overlap at its point.
    EXPECT_EQ(Names(Sweep(Vec3(0, 0, 3), Vec3(0, 0, 3), 0.1f)), (std::vector<std::string>{"Ahead"}));
    EXPECT_TRUE(Sweep(Vec3(0, 0, 3), Vec3(0, 0, 5), 0).empty());
}

TEST_F(PhysicsSweepTest, SeesWhatCodeAndBodiesMovedThisFrame) {
    SceneObject* unit = scene->CreateObject("Unit");
    unit->layer = 1;
    unit->AddComponent<RigidBody>()->isKinematic = true;
    unit->AddComponent<CapsuleCollider>();
    scene->Activate(*unit);
    auto* post = Add<BoxCollider>("Post", Vec3(40, 0, 0), 0);
    testing::Steps(*scene, 1);
    EXPECT_TRUE(Sweep(Vec3(-1, 0, 10), Vec3(1, 0, 10), 0.1f).empty());
    unit->transform.SetPosition(Vec3(0, 0, 10));
    post->transform().SetPosition(Vec3(0.5f, 0, 10.4f));
    scene->Frame(0.001f);  // no step: the sweep pushes this frame's moves itself
    EXPECT_EQ(Names(Sweep(Vec3(-2, 0, 10), Vec3(2, 0, 10), 0.1f)), (std::vector<std::string>{"Unit", "Post"}));
}

}  // namespace
}  // namespace outpost
