/*
 * Converts between Euler angles, axis turns, look directions and quaternions, and measures and
 * limits turns. QuatFromEuler multiplies yaw, pitch and roll in that order and EulerFromQuat
 * solves the same product, so the two must change together. No function keeps state.
 */
#include "platform/core/MathTypes.h"

#include <algorithm>
#include <cmath>

namespace outpost {

namespace {
float Wrap360(float degrees) {
    float d = std::fmod(degrees, 360.0f);
    if (d < 0) d += 360.0f;
    // A tiny negative such as -1e-6 plus 360 rounds to exactly 360 in float; this makes it 0.
    if (d >= 360.0f) d -= 360.0f;
    return d;
}
}  // namespace

Quat QuatAngleAxis(float degrees, const Vec3& axis) {
    return glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
}

Quat QuatFromEuler(const Vec3& degrees) {
    return QuatAngleAxis(degrees.y, kUp) * QuatAngleAxis(degrees.x, kRight) * QuatAngleAxis(degrees.z, kForward);
}

Vec3 EulerFromQuat(const Quat& qIn) {
    const Quat q = glm::normalize(qIn);
    const glm::mat3 m = glm::mat3_cast(q);  // column-major: m[col][row]
    // R = Ry * Rx * Rz; element (row 1, col 2) = -sin(pitch)
    const float sinPitch = -m[2][1];
    float pitch, yaw, roll;
    // Near pitch ±90 yaw and roll share an axis, so yaw takes the whole turn.
    if (std::abs(sinPitch) > 0.99999f) {
        pitch = std::copysign(glm::half_pi<float>(), sinPitch);
        yaw = std::atan2(-m[0][2], m[0][0]);
        roll = 0;
    } else {
        pitch = std::asin(sinPitch);
        yaw = std::atan2(m[2][0], m[2][2]);
        roll = std::atan2(m[0][1], m[1][1]);
    }
    return {Wrap360(glm::degrees(pitch)), Wrap360(glm::degrees(yaw)), Wrap360(glm::degrees(roll))};
}

Quat QuatLookRotation(const Vec3& forwardIn, const Vec3& upIn) {
    if (glm::dot(forwardIn, forwardIn) < 1e-12f) return Quat(1, 0, 0, 0);
    const Vec3 f = glm::normalize(forwardIn);
    Vec3 r = glm::cross(upIn, f);
    // An up parallel to forward gives no right vector, so another axis stands in.
    if (glm::dot(r, r) < 1e-12f) r = glm::cross(std::abs(f.y) < 0.9f ? kUp : kRight, f);
    r = glm::normalize(r);
    const Vec3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);  // columns: where x, y and z go
    return glm::normalize(glm::quat_cast(m));
}

float QuatAngle(const Quat& a, const Quat& b) {
    // q and -q are one rotation, hence abs; the cap keeps acos in its domain.
    const float d = std::min(std::abs(glm::dot(glm::normalize(a), glm::normalize(b))), 1.0f);
    return glm::degrees(2.0f * std::acos(d));
}

Quat QuatRotateTowards(const Quat& from, const Quat& to, float maxDegrees) {
    const float angle = QuatAngle(from, to);
    if (angle <= 1e-4f || angle <= maxDegrees) return to;
    // With 90 degrees left and a limit of 30, this goes a third of the way.
    return glm::slerp(from, to, std::min(1.0f, maxDegrees / angle));
}

}  // namespace outpost
