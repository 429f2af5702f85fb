/*
 * Simulates two effects on the CPU and hands them to the render queue each frame. A burst throws
 * particles into a world-space list, which OnFrame moves, ages and prunes and Submit turns into
 * small meshes. A trail records timed positions in OnLateFrame, and Submit turns them into one
 * camera-facing ribbon. Both drop their lists when disabled.
 */
#include "platform/render/Particles.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <nlohmann/json.hpp>

#include "platform/core/Scene.h"
#include "platform/render/RenderQueue.h"

namespace outpost {

namespace {
Color Mix(const Color& a, const Color& b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, a.a + (b.a - a.a) * t};
}
}  // namespace

float ParticleBurst::Random01() {
    // xorshift32: each effect has its own stream, so effects never disturb the game's dice.
    state_ ^= state_ << 13;
    state_ ^= state_ >> 17;
    state_ ^= state_ << 5;
    // The low 24 bits over 2^24 fit a float exactly, so the result is at least 0 and below 1.
    return static_cast<float>(state_ & 0xffffff) / static_cast<float>(0x1000000);
}

void ParticleBurst::Emit(int n) {
    // Xorshift never leaves state 0, so the stream must start elsewhere. The multiplier is odd, so
    // a non-zero seed cannot wrap to 0.
    if (state_ == 0) state_ = seed ? seed * 2654435761u : 1;
    const Vec3 origin = transform().Position();
    const Quat rot = transform().Rotation();
    // The cosine bounds the height on the unit sphere: spread 0 gives 1, so z stays 1 (straight
    // up), while 180 gives -1 and z covers the whole sphere.
    const float cosMax = std::cos(glm::radians(std::clamp(spread, 0.0f, 180.0f)));
    for (int i = 0; i < n; ++i) {
        // Uniform over the spherical cap around the up axis.
        const float z = 1 - Random01() * (1 - cosMax);
        const float phi = Random01() * 6.2831853f;
        const float r = std::sqrt(std::max(0.0f, 1 - z * z));
        const Vec3 dir = rot * Vec3(r * std::cos(phi), z, r * std::sin(phi));
        // With speed 5 and speedSpread 0.5 this ranges from 2.5 to 7.5.
        const float v = speed * (1 + speedSpread * (Random01() * 2 - 1));
        particles_.push_back({origin, dir * v, 0});
    }
}

void ParticleBurst::Play() { Emit(std::max(0, count)); }

void ParticleBurst::Clear() {
    particles_.clear();
    emitCarry_ = 0;
}

float ParticleBurst::SizeAt(float age) const {
    // A lifetime of 0 or less counts as finished, which also avoids dividing by it. At age 0.4 of
    // 0.8, sizes 0.25 to 0.05 give 0.15.
    const float t = lifetime > 0 ? std::clamp(age / lifetime, 0.0f, 1.0f) : 1.0f;
    return size + (endSize - size) * t;
}

Color ParticleBurst::ColorAt(float age) const {
    const float t = lifetime > 0 ? std::clamp(age / lifetime, 0.0f, 1.0f) : 1.0f;
    return Mix(startColor, endColor, t);
}

void ParticleBurst::OnEnable() {
    if (playOnEnable) Play();
}

void ParticleBurst::OnDisable() { Clear(); }

void ParticleBurst::OnFrame() {
    const float dt = scene().time.deltaTime;
    for (Particle& p : particles_) {
        // Velocity is updated before position, so gravity already affects this frame's step.
        p.velocity += gravity * dt;
        p.position += p.velocity * dt;
        p.age += dt;
    }
    particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                    [&](const Particle& p) { return p.age >= lifetime; }),
                     particles_.end());
    // Emission follows ageing and pruning, so new particles are first drawn at age 0 where they
    // were thrown.
    if (rate > 0) {
        // The fraction carries over, so slow rates still emit: rate 10 at 0.016 s adds 0.16 a
        // frame, and the seventh frame reaches 1.12, emits one and keeps 0.12.
        emitCarry_ += rate * dt;
        const int n = static_cast<int>(emitCarry_);
        emitCarry_ -= static_cast<float>(n);
        Emit(n);
    }
}

void ParticleBurst::Submit(RenderQueue& queue) const {
    for (const Particle& p : particles_) {
        const float s = SizeAt(p.age);
        // A particle whose colour has faded to alpha 0 is dropped by AddMesh.
        queue.AddMesh(primitive, glm::scale(glm::translate(Mat4(1), p.position), Vec3(s)), ColorAt(p.age), false);
    }
}

void ParticleBurst::Reflect(Reflection<ParticleBurst>& r) {
    r.Field("count", &ParticleBurst::count);
    r.Field("lifetime", &ParticleBurst::lifetime);
    r.Field("speed", &ParticleBurst::speed);
    r.Field("speedSpread", &ParticleBurst::speedSpread);
    r.Field("spread", &ParticleBurst::spread);
    r.Field("size", &ParticleBurst::size);
    r.Field("endSize", &ParticleBurst::endSize);
    r.Field("startColor", &ParticleBurst::startColor);
    r.Field("endColor", &ParticleBurst::endColor);
    r.Field("gravity", &ParticleBurst::gravity);
    r.Field("rate", &ParticleBurst::rate);
    r.Field("playOnEnable", &ParticleBurst::playOnEnable);
    r.Field("primitive", &ParticleBurst::primitive);
    r.Field("seed", &ParticleBurst::seed);
    r.Method("Play", &ParticleBurst::Play);
    r.Method("Clear", &ParticleBurst::Clear);
}

void ParticleBurst::DumpState(nlohmann::json& out) const { out["particles"] = particles_.size(); }

double TrailRenderer::Now() const { return scene().time.time; }

void TrailRenderer::OnEnable() {
    // Starting afresh here keeps the ribbon from stretching back to where the object was before.
    points_.clear();
    points_.push_back({transform().Position(), Now()});
}

void TrailRenderer::OnLateFrame() {
    const double now = Now();
    const Vec3 p = transform().Position();
    if (points_.empty() || glm::length(p - points_.back().position) >= minVertexDistance)
        points_.push_back({p, now});
    else
        points_.back().time = now;  // standing still: the head stays fresh, the tail drains
    // Points are stored oldest first. The newest was just stamped with `now`, so it survives for
    // any `time` of 0 or more.
    points_.erase(std::remove_if(points_.begin(), points_.end(), [&](const Point& q) { return now - q.time > time; }),
                  points_.end());
}

void TrailRenderer::Submit(RenderQueue& queue) const {
    // Checked before BeginRibbon, so a trail with nothing to show leaves no empty range in the
    // queue.
    if (points_.size() < 2) return;
    const double now = Now();
    queue.BeginRibbon();
    for (const Point& p : points_) {
        // 0 at the head, 1 where a point is `time` seconds old.
        const float t = time > 0 ? std::clamp(static_cast<float>((now - p.time) / time), 0.0f, 1.0f) : 1;
        const Color c = Mix(startColor, endColor, t);
        queue.AddRibbonPoint({p.position, startWidth + (endWidth - startWidth) * t, {c.r, c.g, c.b, c.a}});
    }
}

void TrailRenderer::Reflect(Reflection<TrailRenderer>& r) {
    r.Field("time", &TrailRenderer::time);
    r.Field("startWidth", &TrailRenderer::startWidth);
    r.Field("endWidth", &TrailRenderer::endWidth);
    r.Field("startColor", &TrailRenderer::startColor);
    r.Field("endColor", &TrailRenderer::endColor);
    r.Field("minVertexDistance", &TrailRenderer::minVertexDistance);
    r.Method("Clear", &TrailRenderer::Clear);
}

}  // namespace outpost
