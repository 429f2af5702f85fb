#pragma once

#include "platform/core/Component.h"
#include "platform/core/MathTypes.h"
#include "platform/draw2d/Rect.h"
#include "platform/scene/Reflection.h"

namespace outpost {

// The eye of the scene. It looks along its object's forward (z) with its up (y); screen
// coordinates are pixels of the drawing surface with the origin at the bottom-left corner.
class Camera : public Component {
public:
    float fieldOfView = 60;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 500;
    Color backgroundColor{0.46f, 0.62f, 0.80f, 1};
    Vec4 rect{0, 0, 1, 1};  // viewport as fractions of the screen: x, y, width, height
    int depth = 0;          // the camera with the highest depth draws the scene

    float FieldOfView() const { return fieldOfView; }
    void FieldOfView(float degrees) { fieldOfView = degrees; }

    // The viewport in screen pixels.
    Rect PixelRect() const;
    float PixelWidth() const { return PixelRect().width; }
    float PixelHeight() const { return PixelRect().height; }
    float Aspect() const;

    Vec3 Position() const;
    Vec3 Forward() const;

    Mat4 ViewMatrix() const;
    Mat4 ProjectionMatrix() const;
    Mat4 ViewProjection() const { return ProjectionMatrix() * ViewMatrix(); }

    // x, y: screen pixels (origin bottom-left); z: distance in front of the camera along its
    // forward axis (negative behind it).
    Vec3 WorldToScreenPoint(const Vec3& world) const;
    // The point at `screen.z` in front of the camera under the screen pixel (screen.x, screen.y).
    Vec3 ScreenToWorldPoint(const Vec3& screen) const;

    // The camera the scene is drawn with: the highest depth among active cameras.
    static Camera* Main(const Scene& scene);

    static void Reflect(Reflection<Camera>& r);
    void DumpState(nlohmann::json& out) const override;
};

}  // namespace outpost
