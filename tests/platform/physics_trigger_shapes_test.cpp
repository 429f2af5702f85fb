// Trigger pairs of upright boxes, upright capsules and spheres are decided by exact geometry;
// these cases sit just either side of the surfaces, where a test by bounding boxes or a rounded
// box would answer wrongly.
#include <gtest/gtest.h>

#include "physics_test_support.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/SphereCollider.h"

namespace outpost {
namespace {

using testing::ContactLog;
using testing::Count;
using testing::Steps;

enum class Body { Capsule, Box, Sphere, TiltedCapsule };

struct ShapeCase {
    const char* name;
    float zoneYaw;  // degrees; the zone is a rally spot's box, 2.2 x 16 x 2.2 m, standing on y = 0
    Body body;
    float bodyYaw;
    Vec3 at;
    bool touching;
};

// A capsule of a soldier: radius 0.35, 1.8 m tall, centred 0.9 m over its object.
constexpr float kR = 0.35f;
constexpr float kHalf = 1.1f;                // the zone's half width
const float kDiagonal = kHalf * std::sqrt(2.0f);  // the zone's corner, turned 45 degrees onto the x axis
// On the turned zone's face normal, 2 cm off its face and 2 cm into it.
const float kOffFace = (kHalf + kR + 0.02f) / std::sqrt(2.0f);
const float kAtFace = (kHalf + kR - 0.02f) / std::sqrt(2.0f);

class PhysicsTriggerShapes : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(PhysicsTriggerShapes, TouchingExactlyWhereTheShapesMeet) {
    const ShapeCase& c = GetParam();
    std::vector<std::string> log;
    auto world = testing::MakeWorld();
    Scene& scene = world->scene();
    SceneObject* zone = scene.CreateObject("Zone");
    zone->transform.SetRotation(QuatFromEuler({0, c.zoneYaw, 0}));
    auto* box = zone->AddComponent<BoxCollider>();
    box->size = Vec3(2 * kHalf, 16, 2 * kHalf);
    box->center = Vec3(0, 8, 0);
    box->isTrigger = true;
    zone->AddComponent<ContactLog>(&log);
    SceneObject* unit = scene.CreateObject("Unit");
    unit->transform.SetPosition(c.at);
    unit->transform.SetRotation(c.body == Body::TiltedCapsule ? QuatFromEuler({30, 0, 0})
                                                              : QuatFromEuler({0, c.bodyYaw, 0}));
    unit->AddComponent<RigidBody>()->isKinematic = true;
    switch (c.body) {
        case Body::Capsule:
        case Body::TiltedCapsule: {
            auto* capsule = unit->AddComponent<CapsuleCollider>();
            capsule->radius = kR;
            capsule->height = 1.8f;
            break;
        }
        case Body::Box:
            unit->AddComponent<BoxCollider>()->size = Vec3(2.4f, 1.8f, 3.6f);
            break;
        case Body::Sphere:
            unit->AddComponent<SphereCollider>()->radius = kR;
            break;
    }
    scene.Activate(*zone);
    scene.Activate(*unit);
    Steps(scene, 2);
    EXPECT_EQ(Count(log, "Zone TriggerEnter Unit"), c.touching ? 1u : 0u);
    EXPECT_EQ(Count(log, "Zone TriggerStay Unit"), c.touching ? 2u : 0u);
}

// Positions are the unit object's; its capsule's centre is at that height.
INSTANTIATE_TEST_SUITE_P(
    PhysicsTriggers, PhysicsTriggerShapes,
    ::testing::Values(
        ShapeCase{"CapsuleInside", 0, Body::Capsule, 0, {0, 1, 0}, true},
        ShapeCase{"CapsuleGrazingASide", 0, Body::Capsule, 0, {kHalf + kR - 0.002f, 1, 0}, true},
        ShapeCase{"CapsuleJustOffASide", 0, Body::Capsule, 0, {kHalf + kR + 0.002f, 1, 0}, false},
        // Off a corner: within reach on each axis alone, out of it on the diagonal.
        ShapeCase{"CapsuleOffACorner", 0, Body::Capsule, 0, {kHalf + 0.26f, 1, kHalf + 0.26f}, false},
        ShapeCase{"CapsuleAtACorner", 0, Body::Capsule, 0, {kHalf + 0.24f, 1, kHalf + 0.24f}, true},
        // Over the top (16 m): the capsule reaches 0.9 m below its centre.
        ShapeCase{"CapsuleJustAbove", 0, Body::Capsule, 0, {0, 16.92f, 0}, false},
        ShapeCase{"CapsuleDippingIn", 0, Body::Capsule, 0, {0, 16.88f, 0}, true},
        // The zone turned 45 degrees: its corner points along x.
        ShapeCase{"TurnedZoneCorner", 45, Body::Capsule, 0, {kDiagonal + kR - 0.01f, 1, 0}, true},
        ShapeCase{"TurnedZoneOffItsCorner", 45, Body::Capsule, 0, {kDiagonal + kR + 0.01f, 1, 0}, false},
        // Off a face of the turned zone, well inside its bounding box.
        ShapeCase{"TurnedZoneOffItsFace", 45, Body::Capsule, 0, {kOffFace, 1, kOffFace}, false},
        ShapeCase{"TurnedZoneAtItsFace", 45, Body::Capsule, 0, {kAtFace, 1, kAtFace}, true},
        // A vehicle's box, turned: the boxes' corners meet or miss where their bounds overlap.
        ShapeCase{"BoxesSideBySide", 0, Body::Box, 0, {kHalf + 1.2f - 0.01f, 1, 0}, true},
        ShapeCase{"BoxesApart", 0, Body::Box, 0, {kHalf + 1.2f + 0.01f, 1, 0}, false},
        ShapeCase{"TurnedBoxCornerIn", 0, Body::Box, 45, {kHalf + 1.5f, 1, 0}, true},
        ShapeCase{"TurnedBoxCornerOut", 0, Body::Box, 45, {kHalf + 2.2f, 1, 0}, false},
        ShapeCase{"TurnedBoxBoundsOnly", 0, Body::Box, 45, {kHalf + 1.9f, 1, kHalf + 1.9f}, false},
        ShapeCase{"SphereOffACorner", 0, Body::Sphere, 0, {kHalf + 0.26f, 8, kHalf + 0.26f}, false},
        ShapeCase{"SphereAtAFace", 0, Body::Sphere, 0, {kHalf + kR - 0.005f, 8, 0}, true},
        // A tilted capsule is not one of the upright shapes: Bullet decides, as before.
        ShapeCase{"TiltedCapsuleInside", 0, Body::TiltedCapsule, 0, {0, 2, 0}, true},
        ShapeCase{"TiltedCapsuleFarOff", 0, Body::TiltedCapsule, 0, {kHalf + 1.5f, 2, 0}, false}),
    [](const ::testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace outpost
