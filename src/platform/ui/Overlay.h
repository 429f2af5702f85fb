#pragma once

#include <string>
#include <vector>

#include "platform/core/MathTypes.h"
#include "platform/core/SceneSystem.h"
#include "platform/draw2d/DrawLayers.h"
#include "platform/draw2d/DrawList.h"
#include "platform/draw2d/Rect.h"
#include "platform/scene/AssetRefs.h"

namespace outpost {

class Scene;

// The immediate-mode layer drawn over everything. Each frame it sends the repaint event: the
// OnOverlay hook of every live component, which may draw textures into screen rectangles.
// Overlay coordinates are screen pixels with the origin at the top-left corner, y down; the
// current 4 x 4 matrix maps them before drawing (rotate an arrow, scale a group).
class Overlay : public SceneSystem, public DrawLayerSource {
public:
    enum class EventType { Layout, Repaint };
    struct Command {
        Rect rect;
        std::string texture;
        Color tint;
        Mat4 matrix;
    };

    explicit Overlay(Scene& scene) : scene_(scene) {}
    static Overlay* Of(const Scene& scene);

    // The event being processed; OnOverlay hooks only ever see the repaint.
    EventType CurrentEvent() const { return event_; }
    bool IsRepaint() const { return event_ == EventType::Repaint; }

    // Stretches the texture over `rect` (alpha-blended, multiplied by `tint`).
    void DrawTexture(const Rect& rect, const Sprite& texture, const Color& tint = {1, 1, 1, 1});
    const Mat4& Matrix() const { return matrix_; }
    void SetMatrix(const Mat4& m) { matrix_ = m; }

    Vec2 ScreenSize() const;
    const std::vector<Command>& Commands() const { return commands_; }
    const DrawList& Draw() const { return draw_; }
    const DrawList* ScreenLayer() const override { return &draw_; }

    void Repaint();  // one repaint pass now (the frame calls it)
    void OnRender() override { Repaint(); }

private:
    Scene& scene_;
    EventType event_ = EventType::Layout;
    Mat4 matrix_{1};
    std::vector<Command> commands_;
    DrawList draw_;
};

}  // namespace outpost
