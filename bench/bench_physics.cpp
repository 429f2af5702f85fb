// Physics figures: overlap-sphere queries among many colliders, and a pile of tumbling boxes.
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/core/Scene.h"
#include "platform/app/World.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/SphereCollider.h"

namespace outpost {
namespace {

std::unique_ptr<World> MakeWorld() {
    auto w = std::make_unique<World>();
    RegisterPhysicsTypes(*w);
    return w;
}

// 1 000 colliders on two layers spread over a 200 x 200 m field (spheres, and boxes too when
// `boxes`), and 1 000 query centres over the same field.
std::vector<Vec3> ScatterColliders(Scene& scene, Random& rng, bool boxes) {
    scene.SetLayers({"Default", "Enemy"});
    for (int i = 0; i < 1000; ++i) {
        SceneObject* o = scene.CreateObject("C");
        o->layer = i % 2;
        o->transform.SetPosition(Vec3(rng.Range(-100.0f, 100.0f), 0, rng.Range(-100.0f, 100.0f)));
        if (boxes && i % 3 != 0)
            o->AddComponent<BoxCollider>()->size = Vec3(1.5f);
        else
            o->AddComponent<SphereCollider>();
        scene.Activate(*o);
    }
    std::vector<Vec3> centres;
    for (int i = 0; i < 1000; ++i)
        centres.emplace_back(rng.Range(-100.0f, 100.0f), 0, rng.Range(-100.0f, 100.0f));
    return centres;
}

// Each iteration is 1 000 queries of radius 10 m on one layer, among boxes and spheres.
void BM_OverlapSphere1000Queries(benchmark::State& state) {
    auto world = MakeWorld();
    Scene& scene = world->scene();
    const std::vector<Vec3> centres = ScatterColliders(scene, world->random, true);
    scene.Frame(0.02f);
    std::vector<Collider*> out;
    size_t found = 0;
    for (auto _ : state) {
        for (const Vec3& c : centres) {
            scene.physics->OverlapSphere(c, 10, LayerMask::Of(1), QueryTriggers::Collide, out);
            found += out.size();
        }
        benchmark::DoNotOptimize(found);
    }
    state.counters["hits/query"] = double(found) / double(state.iterations() * 1000);
    state.SetLabel("ms per 1000 queries = time/iteration");
}
BENCHMARK(BM_OverlapSphere1000Queries)->Unit(benchmark::kMillisecond);

// The same queries among spheres with a physics step before them, as in a frame: the step
// marks the query grid stale, so the first query rebuilds it (compare with the step alone).
void BM_OverlapSphereStepThen1000Queries(benchmark::State& state) {
    auto world = MakeWorld();
    Scene& scene = world->scene();
    const std::vector<Vec3> centres = ScatterColliders(scene, world->random, false);
    std::vector<Collider*> out;
    const bool queries = state.range(0) != 0;
    size_t found = 0;
    for (auto _ : state) {
        scene.Frame(0.02f);
        if (queries)
            for (const Vec3& c : centres) {
                scene.physics->OverlapSphere(c, 10, LayerMask::Of(1), QueryTriggers::Collide, out);
                found += out.size();
            }
        benchmark::DoNotOptimize(found);
    }
    state.SetLabel(queries ? "frame + 1000 queries" : "frame alone");
}
BENCHMARK(BM_OverlapSphereStepThen1000Queries)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A 60 x 60 m ground and 300 small dynamic boxes of 0.2 kg.
std::vector<SceneObject*> MakeBoxes(Scene& scene) {
    SceneObject* ground = scene.CreateObject("Ground");
    ground->transform.SetPosition(Vec3(0, -0.5f, 0));
    ground->AddComponent<BoxCollider>()->size = Vec3(60, 1, 60);
    scene.Activate(*ground);
    std::vector<SceneObject*> boxes;
    for (int i = 0; i < 300; ++i) {
        SceneObject* o = scene.CreateObject("Piece");
        o->AddComponent<RigidBody>()->mass = 0.2f;
        o->AddComponent<BoxCollider>()->size = Vec3(0.3f);
        scene.Activate(*o);
        boxes.push_back(o);
    }
    return boxes;
}

// Puts the boxes in a loose column above the ground, turned at random, at rest.
void DropBoxes(const std::vector<SceneObject*>& boxes, Random& rng) {
    for (size_t i = 0; i < boxes.size(); ++i) {
        boxes[i]->transform.SetPosition(
            Vec3(rng.Range(-3.0f, 3.0f), 0.5f + float(i) * 0.05f, rng.Range(-3.0f, 3.0f)));
        boxes[i]->transform.SetEulerAngles(Vec3(rng.Range(0.0f, 90.0f), rng.Range(0.0f, 90.0f), 0));
        boxes[i]->GetComponent<RigidBody>()->Velocity(Vec3(0));
    }
}

// The boxes dropped onto the ground; each iteration is one physics step (the hooks, Bullet,
// the write-back and the contact notifications) over the first 4 seconds of the fall, pile-up
// and rest, then the pile is dropped again.
void BM_TumblingBoxesPhysicsStep(benchmark::State& state) {
    auto world = MakeWorld();
    Scene& scene = world->scene();
    const std::vector<SceneObject*> boxes = MakeBoxes(scene);
    DropBoxes(boxes, world->random);
    int step = 0;
    for (auto _ : state) {
        scene.Frame(0.02f);
        if (++step == 200) {
            state.PauseTiming();
            DropBoxes(boxes, world->random);
            step = 0;
            state.ResumeTiming();
        }
    }
    state.counters["pairs"] = double(scene.physics->TouchingPairCount());
    state.SetLabel("ms per physics step = time/iteration");
}
BENCHMARK(BM_TumblingBoxesPhysicsStep)->Unit(benchmark::kMillisecond);

// The same pile long after it came to rest: resting bodies sleep, and a step costs little more
// than their Stay notifications.
void BM_RestingBoxesPhysicsStep(benchmark::State& state) {
    auto world = MakeWorld();
    Scene& scene = world->scene();
    const std::vector<SceneObject*> boxes = MakeBoxes(scene);
    DropBoxes(boxes, world->random);
    for (int i = 0; i < 1500; ++i) scene.Frame(0.02f);  // 30 s
    for (auto _ : state) scene.Frame(0.02f);
    size_t asleep = 0;
    for (SceneObject* b : boxes) asleep += b->GetComponent<RigidBody>()->IsSleeping();
    state.counters["asleep"] = double(asleep);
    state.counters["pairs"] = double(scene.physics->TouchingPairCount());
    state.SetLabel("ms per physics step = time/iteration");
}
BENCHMARK(BM_RestingBoxesPhysicsStep)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace outpost

BENCHMARK_MAIN();
