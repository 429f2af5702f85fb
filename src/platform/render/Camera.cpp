#include "platform/render/Camera.h"

#include <cmath>

#include <glm/gtc/matrix_transform.hpp>
#include <nlohmann/json.hpp>

#include "platform/core/Scene.h"
#include "platform/core/ScreenSurface.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Renderer.h"

namespace outpost {

Rect Camera::PixelRect() const {
    const Vec2 screen = ScreenSizeOf(scene());
    // Fractions of the screen, with z as width and w as height: (0.5, 0, 0.5, 1) on 1920 by 1080
    // gives x 960, width 960, height 1080.
    return {rect.x * screen.x, rect.y * screen.y, rect.z * screen.x, rect.w * screen.y};
}

float Camera::Aspect() const {
    const Rect r = PixelRect();
    return r.height > 0 ? r.width / r.height : 1.0f;
}

Vec3 Camera::Position() const { return transform().Position(); }
Vec3 Camera::Forward() const { return transform().Forward(); }

// The engine's frame is left-handed (x right, y up, z forward), so the LH forms of the glm
// matrices apply as they are: view z grows away from the eye, depth maps to [-1, 1].
Mat4 Camera::ViewMatrix() const {
    const Vec3 eye = transform().Position();
    const Quat q = transform().Rotation();
    return glm::lookAtLH(eye, eye + q * kForward, q * kUp);
}

Mat4 Camera::ProjectionMatrix() const {
    return glm::perspectiveLH_NO(glm::radians(fieldOfView), Aspect(), nearClipPlane, farClipPlane);
}

Vec3 Camera::WorldToScreenPoint(const Vec3& p) const {
    const Rect r = PixelRect();
    const Vec4 clip = ViewProjection() * Vec4(p, 1);
    const Vec3 view = Vec3(ViewMatrix() * Vec4(p, 1));
    // A point in the eye's own plane has w zero and no projection, so the rectangle's centre is
    // returned. Behind the eye x and y come out mirrored; a negative z tells the caller.
    if (clip.w == 0) return {r.x + r.width * 0.5f, r.y + r.height * 0.5f, view.z};
    const Vec3 ndc = Vec3(clip) / clip.w;
    return {r.x + (ndc.x + 1) * 0.5f * r.width, r.y + (ndc.y + 1) * 0.5f * r.height, view.z};
}

Vec3 Camera::ScreenToWorldPoint(const Vec3& s) const {
    const Rect r = PixelRect();
    const float nx = r.width > 0 ? (s.x - r.x) / r.width * 2 - 1 : 0;
    const float ny = r.height > 0 ? (s.y - r.y) / r.height * 2 - 1 : 0;
    // Half the view's height at distance 1. With 90 degrees, a square view and s.z 10, a pixel
    // three quarters across has nx 0.5 and lands 5 units to the right.
    const float t = std::tan(glm::radians(fieldOfView) * 0.5f);
    const Vec3 local(nx * t * Aspect() * s.z, ny * t * s.z, s.z);
    return transform().Position() + transform().Rotation() * local;
}

Camera* Camera::Main(const Scene& scene) {
    Camera* best = nullptr;
    // Strictly greater keeps the first camera found when depths tie; with none active the result
    // is null.
    for (Camera* c : scene.FindAll<Camera>())
        if (c->IsActiveAndEnabled() && (!best || c->depth > best->depth)) best = c;
    return best;
}

void Camera::Reflect(Reflection<Camera>& r) {
    r.Field("fieldOfView", &Camera::fieldOfView);
    r.Field("nearClipPlane", &Camera::nearClipPlane);
    r.Field("farClipPlane", &Camera::farClipPlane);
    r.Field("backgroundColor", &Camera::backgroundColor);
    r.Field("rect", &Camera::rect);
    r.Field("depth", &Camera::depth);
}

void Camera::DumpState(nlohmann::json& out) const {
    const Rect r = PixelRect();
    // The drawing's own figures (draw calls, the frame's milliseconds) are left out: they are
    // not the game's state, and a dump of a drawing run is the same as the headless replay's.
    out["camera"] = {{"fieldOfView", fieldOfView}, {"pixelRect", {r.x, r.y, r.width, r.height}}};
}

}  // namespace outpost
