// World-pose reads through a chain of parents: a leaf eight levels down read over and over
// with nothing moved, and the same with the root moved before every read (what a battle does).
//
//     build/release/bench_transform

#include <benchmark/benchmark.h>

#include <vector>

#include "TestWorld.h"
#include "platform/core/SceneObject.h"

namespace outpost {
namespace {

std::vector<SceneObject*> MakeChain(Scene& scene, int depth) {
    std::vector<SceneObject*> chain{scene.CreateObject("Root")};
    for (int i = 0; i < depth; ++i) {
        SceneObject* o = scene.CreateObject("Link", chain.back());
        o->transform.localPosition = Vec3(0.5f, 0.25f, -1.0f);
        o->transform.localRotation = QuatFromEuler(Vec3(5, 30, 2));
        o->transform.localScale = Vec3(1.1f, 0.9f, 1.0f);
        chain.push_back(o);
    }
    return chain;
}

// state.range(0): 0 nothing moves, 1 the root moves before each read.
void LeafWorldReads(benchmark::State& state) {
    auto world = testing::MakeWorld();
    std::vector<SceneObject*> chain = MakeChain(world->scene(), 8);
    const Transform& leaf = chain.back()->transform;
    Transform& root = chain.front()->transform;
    const bool moving = state.range(0) != 0;
    float x = 0;
    for (auto _ : state) {
        if (moving) root.localPosition.x = (x += 0.001f);
        benchmark::DoNotOptimize(leaf.Position());
        benchmark::DoNotOptimize(leaf.Rotation());
        benchmark::DoNotOptimize(leaf.LossyScale());
        benchmark::DoNotOptimize(leaf.TransformPoint(Vec3(0, 1, 0)));
        benchmark::DoNotOptimize(leaf.InverseTransformPoint(Vec3(1, 2, 3)));
    }
}
BENCHMARK(LeafWorldReads)->Arg(0)->Arg(1)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace outpost

BENCHMARK_MAIN();
