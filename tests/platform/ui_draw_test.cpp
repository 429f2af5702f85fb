#include <gtest/gtest.h>

#include "TestWorld.h"
#include "platform/draw2d/DrawList.h"
#include "platform/ui/UiSystem.h"

namespace outpost::testing {
namespace {

// Destroys the image `victim` in its frame hook when `armed`: the image goes at that frame's end.
struct Destroyer : Component {
    Ref<SceneObject> victim;
    bool armed = false;
    void OnFrame() override {
        if (armed && victim) scene().Destroy(victim.Get());
    }
    static void Reflect(Reflection<Destroyer>& r) { r.Field("victim", &Destroyer::victim); }
};

// The UI's drawing is made when it is first asked for. Asked for after the frame, it is the
// drawing of what stands then: an element destroyed at the frame's end is neither drawn nor
// read (asan), and one still there is drawn as the frame left it.
TEST(UiDrawing, AskedForAfterTheFrameItDrawsWhatStandsThen) {
    auto world = MakeWorld();
    world->types.Register<Destroyer>("Destroyer");
    Scene& scene = world->scene();
    scene.LoadFromString(R"({ "objects": [
      { "name": "Canvas", "components": [ { "type": "Canvas" } ], "children": [
        { "name": "Red", "components": [ { "type": "Image", "color": [1, 0, 0, 1] } ] },
        { "name": "Blue", "components": [ { "type": "Image", "color": [0, 0, 1, 1] } ] } ] },
      { "name": "Killer", "components": [ { "type": "Destroyer", "victim": { "ref": "Canvas/Blue" } } ] } ] })");
    Step(scene, 1);
    const UiSystem& ui = *UiSystem::Of(scene);
    const size_t both = ui.ScreenDraw().vertices.size();
    ASSERT_GT(both, 0u);
    EXPECT_FLOAT_EQ(ui.ScreenDraw().vertices.back().color.b, 1.0f);  // blue, drawn last

    scene.Find("Killer")->GetComponent<Destroyer>()->armed = true;
    Step(scene, 1);
    ASSERT_EQ(scene.Find("Canvas/Blue"), nullptr);
    const DrawList& after = ui.ScreenDraw();
    ASSERT_FALSE(after.Empty());
    EXPECT_LT(after.vertices.size(), both);
    EXPECT_FLOAT_EQ(after.vertices.back().color.r, 1.0f);  // only the red one is left
    EXPECT_FLOAT_EQ(after.vertices.back().color.b, 0.0f);
}

}  // namespace
}  // namespace outpost::testing
