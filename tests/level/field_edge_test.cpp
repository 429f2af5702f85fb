#include <gtest/gtest.h>

#include <filesystem>

#include "../TestWorld.h"
#include "hero/PlayerController.h"
#include "level/FieldBounds.h"

namespace outpost::testing {
namespace {

// The hero of the authored level walks for the edges of the field: north beside the enemy base,
// then along the edge to the east and west, then south to the fence of its own base. It never leaves the
// field's ground, and at each edge it stands at the edge, not short of it.
TEST(FieldEdge, AWalkToEachEdgeOfTheFieldStaysOnItsGround) {
    TempDir dir;
    auto world = MakeWorld(dir / "prefs.sqlite", 1, dir / "data");
    Scene& scene = world->scene();
    scene.Load(std::filesystem::path(OUTPOST_ASSETS) / "scenes" / "main.json");
    ASSERT_TRUE(PassFirstStart(scene));
        PlayerController* hero = scene.FindFirst<PlayerController>();
    const FieldBounds* field = scene.FindFirst<FieldBounds>();
    ASSERT_NE(hero, nullptr);
    ASSERT_NE(field, nullptr);
    const Transform& t = hero->transform();
    // The ground of the field: 120 m by 190 m around (0, 35).
    auto onGround = [](const Vec3& p) { return p.x > -60 && p.x < 60 && p.z > -60 && p.z < 130; };
    struct Leg {
        const char* name;
        Vec3 towards;        // a point far beyond the edge
        float seconds;
        char axis;           // which coordinate reaches the edge
        float edge;
        } legs[] = {{"north", {50, 0, 2000}, 30, 'z', field->max.y},
                {"east", {2000, 0, 120}, 20, 'x', field->max.x},
                {"west", {-2000, 0, 120}, 30, 'x', field->min.x},
                                {"south", {-50, 0, -2000}, 20, 'z', 33.7f}};  // the base's fence stops it
        // Over the fence of the base, onto the open ground, as the battle's teleport takes it.
            hero->object().transform.SetPosition({50, 0, 40});
    hero->DamageResistance(1e9f);  // the enemy's turrets shoot at a hero walking past its base
    Step(scene, 2);
    for (const Leg& leg : legs) {
        SCOPED_TRACE(leg.name);
        const Vec2 press{540, 1500};
        scene.input.pointerEvents.push_back({PointerEvent::Kind::Down, press});
        for (int i = 0; i < static_cast<int>(leg.seconds * 60); ++i) {
            const Vec3 d = leg.towards - t.Position();
            const Vec2 drag = glm::normalize(Vec2(d.x, d.z)) * 150.0f;
            scene.input.pointerEvents.push_back({PointerEvent::Kind::Drag, press + Vec2(drag.x, -drag.y)});
            scene.Frame(1.0f / 60);
            ASSERT_TRUE(onGround(t.Position())) << "the hero walked off the field to " << t.Position().x << ", "
                                                << t.Position().z;
        }
        scene.input.pointerEvents.push_back({PointerEvent::Kind::Up, press});
        Step(scene, 1);
                        
        const float at = leg.axis == 'z' ? t.Position().z : t.Position().x;
        EXPECT_NEAR(at, leg.edge, 0.5f);
    }
}

}  // namespace
}  // namespace outpost::testing
