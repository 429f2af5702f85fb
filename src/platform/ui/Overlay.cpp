/*
 * Runs the overlay's repaint pass and records what the hooks draw. Repaint empties both records,
 * then calls the OnOverlay hooks, whose DrawTexture calls add one entry to commands_ and one
 * transformed quad to draw_. Both use the matrix current at that moment, so a later SetMatrix does
 * not move earlier draws.
 */
#include "platform/ui/Overlay.h"

#include "platform/core/Component.h"
#include "platform/core/Scene.h"
#include "platform/core/ScreenSurface.h"

namespace outpost {

Overlay* Overlay::Of(const Scene& scene) {
    return scene.System<Overlay>();
}

Vec2 Overlay::ScreenSize() const {
    return ScreenSizeOf(scene_);
}

void Overlay::DrawTexture(const Rect& r, const Sprite& texture, const Color& tint) {
    commands_.push_back({r, texture.name, tint, matrix_});
    const Vec3 corners[4] = {
        Vec3(matrix_ * Vec4(r.x, r.y + r.height, 0, 1)),            // bottom-left (y down: larger y)
        Vec3(matrix_ * Vec4(r.x + r.width, r.y + r.height, 0, 1)),  // bottom-right
        Vec3(matrix_ * Vec4(r.x + r.width, r.y, 0, 1)),             // top-right
        Vec3(matrix_ * Vec4(r.x, r.y, 0, 1)),                       // top-left
    };
    draw_.AddQuad(texture.name, corners, {0, 1}, {1, 0}, {tint.r, tint.g, tint.b, tint.a});
}

void Overlay::Repaint() {
    commands_.clear();
    draw_.Clear();
    // Reset once per pass, not per hook: a matrix left set by one component also applies to the
    // next.
    matrix_ = Mat4(1);
    event_ = EventType::Repaint;
    scene_.ForEachWithHook(Component::kOverlayHook, [](Component& c) { c.OnOverlay(); });
    event_ = EventType::Layout;
    matrix_ = Mat4(1);
}

}  // namespace outpost
