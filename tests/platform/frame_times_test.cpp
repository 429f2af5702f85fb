#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "TestWorld.h"
#include "platform/core/FrameTimes.h"
#include "platform/core/SceneSystem.h"
#include "platform/physics/PhysicsWorld.h"

namespace outpost::testing {
namespace {

using namespace std::chrono_literals;

// A phase that sleeps shows at least its sleep where it is counted. The figures it must not
// reach are checked against the whole nap, which a near-empty phase stays far below however
// slow the machine.
constexpr double kNap = 0.05;

void Nap() { std::this_thread::sleep_for(std::chrono::duration<double>(kNap)); }

struct NappingHooks : Component {
    bool inFrame = false, inStep = false, inLate = false;
    void OnFrame() override {
        if (inFrame) Nap();
    }
    void OnPhysicsStep() override {
        if (inStep) Nap();
    }
    void OnLateFrame() override {
        if (inLate) Nap();
    }
    static void Reflect(Reflection<NappingHooks>&) {}
};

struct NappingSystem : SceneSystem {
    void OnFixedStep() override { Nap(); }
};

class FrameTimesTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = MakeWorld();
        world->types.Register<NappingHooks>("NappingHooks");
        scene().LoadFromString(R"({ "objects": [ { "name": "A", "components": [ { "type": "NappingHooks" } ] } ] })");
        hooks = scene().Find("A")->GetComponent<NappingHooks>();
        Step(scene(), 1);
    }
    Scene& scene() { return world->scene(); }
    std::unique_ptr<World> world;
    NappingHooks* hooks = nullptr;
};

TEST_F(FrameTimesTest, ComponentHooksCountAsScriptsAndSystemsAsThemselves) {
    struct Case {
        const char* what;
        bool NappingHooks::*flag;
    };
    for (const Case& c : {Case{"frame hook", &NappingHooks::inFrame}, Case{"physics-step hook", &NappingHooks::inStep},
                          Case{"late hook", &NappingHooks::inLate}}) {
        SCOPED_TRACE(c.what);
        hooks->*c.flag = true;
        scene().Frame(0.02f);  // one fixed step
        hooks->*c.flag = false;
        const FrameTimes& t = scene().LastFrameTimes();
        EXPECT_GE(t.scripts, kNap);
        EXPECT_GE(t.frame, t.scripts);
        EXPECT_LT(scene().SystemSeconds<PhysicsWorld>(), kNap) << "the scripts' time went to physics";
    }

    // A system's own time is its own; the frame holds it, the scripts do not.
    scene().AddSystem(std::make_unique<NappingSystem>());
    scene().Frame(0.04f);  // two fixed steps
    const FrameTimes& t = scene().LastFrameTimes();
    EXPECT_GE(scene().SystemSeconds<NappingSystem>(), 2 * kNap);
    EXPECT_GE(t.frame, scene().SystemSeconds<NappingSystem>());
    EXPECT_LT(t.scripts, kNap);
}

TEST_F(FrameTimesTest, EachFrameStartsItsFiguresAfresh) {
    hooks->inFrame = true;
    scene().Frame(1.0f / 60);
    EXPECT_GE(scene().LastFrameTimes().scripts, kNap);
    hooks->inFrame = false;
    scene().Frame(1.0f / 60);
    EXPECT_LT(scene().LastFrameTimes().scripts, kNap) << "the figures of the frame before stayed";
}

}  // namespace
}  // namespace outpost::testing
