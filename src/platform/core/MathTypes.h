#pragma once


#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace outpost {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

// Linear RGBA, each channel in [0, 1].
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Color&) const = default;
};

// The one convention of the whole game: x right, y up, z forward (a left-handed frame as
// seen on screen). Euler angles are in degrees, (pitch about x, yaw about y, roll about z),
// applied roll first, then pitch, then yaw. Yaw +90 turns forward (0,0,1) into right (1,0,0);
// pitch +90 turns forward into down.
Quat QuatFromEuler(const Vec3& degrees);
Vec3 EulerFromQuat(const Quat& q);  // each angle in [0, 360)
Quat QuatAngleAxis(float degrees, const Vec3& axis);
// Rotation whose forward is `forward` and whose up is as close to `up` as possible.
Quat QuatLookRotation(const Vec3& forward, const Vec3& up = Vec3(0, 1, 0));
// Turns `from` towards `to` by at most `maxDegrees`.
Quat QuatRotateTowards(const Quat& from, const Quat& to, float maxDegrees);
float QuatAngle(const Quat& a, const Quat& b);  // degrees between two rotations

inline constexpr Vec3 kForward{0, 0, 1};
inline constexpr Vec3 kUp{0, 1, 0};
inline constexpr Vec3 kRight{1, 0, 0};

}  // namespace outpost
