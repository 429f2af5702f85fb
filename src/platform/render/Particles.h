#pragma once

#include <cstdint>
#include <vector>

#include "platform/render/Primitives.h"
#include "platform/render/Visual.h"
#include "platform/scene/Reflection.h"

namespace outpost {

// Bursts of small shapes for explosions and effects: `count` particles fly out from the
// object at `speed` (within `spread` degrees of its up axis; 180 is every direction), fall
// with `gravity`, shrink from `size` to `endSize` and fade from `startColor` to `endColor`
// over `lifetime` seconds. Particles live in the world: they stay where they were thrown when
// the object moves. With `rate` above 0 it also emits that many per second while enabled.
class ParticleBurst : public Visual {
public:
    struct Particle {
        Vec3 position;
        Vec3 velocity;
        float age = 0;
    };

    int count = 24;
    float lifetime = 0.8f;
    float speed = 5;
    float speedSpread = 0.5f;  // fraction of `speed` by which particles vary
    float spread = 180;
    float size = 0.25f;
    float endSize = 0.05f;
    Color startColor{1, 0.8f, 0.3f, 1};
    Color endColor{0.4f, 0.4f, 0.4f, 0};
    Vec3 gravity{0, -6, 0};
    float rate = 0;
    bool playOnEnable = true;
    PrimitiveType primitive = PrimitiveType::Box;
    uint32_t seed = 1;

    void Play();  // one burst of `count` particles
    void Clear();
    bool IsAlive() const { return !particles_.empty(); }
    const std::vector<Particle>& Particles() const { return particles_; }
    // Size and colour of a particle of that age.
    float SizeAt(float age) const;
    Color ColorAt(float age) const;

    void OnEnable() override;
    void OnDisable() override;
    void OnFrame() override;
    void Submit(RenderQueue& queue) const override;

    static void Reflect(Reflection<ParticleBurst>& r);
    void DumpState(nlohmann::json& out) const override;

private:
    void Emit(int n);
    float Random01();

    std::vector<Particle> particles_;
    uint32_t state_ = 0;
    float emitCarry_ = 0;
};

// A ribbon behind a moving object: the points it passed in the last `time` seconds, drawn
// facing the camera, narrowing from `startWidth` to `endWidth` and fading between colours.
class TrailRenderer : public Visual {
public:
    struct Point {
        Vec3 position;
        double time;
    };

    float time = 0.4f;
    float startWidth = 0.4f;
    float endWidth = 0;
    Color startColor{1, 1, 1, 0.8f};
    Color endColor{1, 1, 1, 0};
    float minVertexDistance = 0.1f;

    void Clear() { points_.clear(); }
    const std::vector<Point>& Points() const { return points_; }
    double Now() const;

    void OnEnable() override;
    void OnDisable() override { Clear(); }
    void OnLateFrame() override;
    void Submit(RenderQueue& queue) const override;

    static void Reflect(Reflection<TrailRenderer>& r);

private:
    std::vector<Point> points_;
};

}  // namespace outpost
