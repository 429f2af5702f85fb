#include <gtest/gtest.h>

#include <functional>

#include "physics_test_support.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/SphereCollider.h"

namespace outpost {
namespace {

// Which body a collider moves with follows the hierarchy and the bodies as they change after
// the world has seen the collider: a standing box meets a trigger only while the trigger
// moves with a body (two standing colliders never meet).
TEST(PhysicsBodyOfACollider, FollowsReparentingAndBodiesAddedOrRemoved) {
    struct Case {
        const char* what;
        bool underBody;  // the trigger starts under the object with a body (else under one without)
        std::function<void(SceneObject& part, SceneObject& carrier, SceneObject& plain)> change;
        bool touchingAfter;
    };
    const Case cases[] = {
        {"moved from under a body to the root", true,
         [](SceneObject& part, SceneObject&, SceneObject&) { part.transform.SetParent(nullptr, true); }, false},
        {"moved from under a body to an object without one", true,
         [](SceneObject& part, SceneObject&, SceneObject& plain) { part.transform.SetParent(&plain.transform, true); },
         false},
        {"moved under a body", false,
         [](SceneObject& part, SceneObject& carrier, SceneObject&) {
             part.transform.SetParent(&carrier.transform, true);
         },
         true},
        {"its parent given a body", false,
         [](SceneObject&, SceneObject&, SceneObject& plain) { plain.AddComponent<RigidBody>(); }, true},
        {"its parent's body taken away", true,
         [](SceneObject&, SceneObject& carrier, SceneObject&) {
             carrier.scene().Destroy(carrier.GetComponent<RigidBody>());
         },
         false},
    };
    for (const Case& c : cases) {
        auto world = testing::MakeWorld();
        Scene& scene = world->scene();
        SceneObject* ground = scene.CreateObject("Ground");
        ground->AddComponent<BoxCollider>()->size = Vec3(4);
        SceneObject* carrier = scene.CreateObject("Carrier");
        carrier->AddComponent<RigidBody>()->isKinematic = true;
        SceneObject* plain = scene.CreateObject("Plain");
        SceneObject* part = scene.CreateObject("Part", c.underBody ? carrier : plain);
        auto* trigger = part->AddComponent<SphereCollider>();
        trigger->isTrigger = true;
        trigger->radius = 0.5f;
        auto* box = ground->GetComponent<BoxCollider>();
        for (SceneObject* o : {ground, carrier, plain}) scene.Activate(*o);
        testing::Steps(scene, 2);
        ASSERT_EQ(scene.physics->AreTouching(*trigger, *box), c.underBody) << c.what << ", before";
        c.change(*part, *carrier, *plain);
        testing::Steps(scene, 2);
        EXPECT_EQ(scene.physics->AreTouching(*trigger, *box), c.touchingAfter) << c.what;
    }
}

}  // namespace
}  // namespace outpost
