#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <vector>

#include "platform/core/MathTypes.h"
#include "platform/draw2d/DrawLayers.h"
#include "platform/draw2d/DrawList.h"
#include "platform/draw2d/Rect.h"
#include "platform/render/Primitives.h"

namespace outpost {

// What one frame draws, as plain data: the eye, the sun, shapes, ribbons, camera-facing
// rectangles and the 2-D layers with their glyph atlas. Visuals fill it in the submission pass; the renderer reads
// it and knows nothing of where the items came from. Solid shapes are kept by primitive as
// they arrive, so a crowd of like units stays one instanced draw call per shape.
class RenderQueue {
public:
    struct View {
        Mat4 view{1};
        Mat4 projection{1};
        Vec3 eye{0};
        Vec3 forward{0, 0, 1};
        Rect viewport;  // surface pixels, origin bottom-left
        Color background{0, 0, 0, 1};
    };
    // Without one, the scene is lit by a plain white sun from above and behind the eye.
    struct Light {
        Vec3 direction = glm::normalize(Vec3(0.3f, -1, 0.4f));
        Color color{1, 1, 1, 1};  // intensity included
        Color ambient{0.45f, 0.45f, 0.5f, 1};
        bool shadows = false;
        float shadowStrength = 0;
        float shadowDistance = 40;
    };
    // The layout of one instance in the renderer's instance buffer.
    struct MeshInstance {
        Mat4 model;
        Vec4 color;
    };
    struct BlendedMesh {
        PrimitiveType primitive;
        MeshInstance instance;
    };
    struct RibbonPoint {
        Vec3 position;
        float width;  // full width, metres
        Vec4 color;
    };
    // A rectangle facing the camera at `anchor`: `min` and `max` are its corners in metres
    // along the camera's right and up, so bars can grow from one side.
    struct Billboard {
        Vec3 anchor;
        Vec2 min, max;
        Vec4 color;
    };
    void Clear();

    void SetView(const View& view) { view_ = view; }
    const std::optional<View>& GetView() const { return view_; }
    void SetLight(const Light& light) { light_ = light; }
    const std::optional<Light>& GetLight() const { return light_; }

    // A shape with a flat colour; alpha below 1 draws it blended, alpha 0 not at all.
    void AddMesh(PrimitiveType primitive, const Mat4& model, const Color& color, bool castShadows);
    // A strip through the points added after BeginRibbon, turned to face the camera; one of
    // fewer than two points draws nothing.
    void BeginRibbon() { ribbons_.push_back({ribbonPoints_.size(), 0}); }
    void AddRibbonPoint(const RibbonPoint& point) {
        ribbonPoints_.push_back(point);
        ++ribbons_.back().count;
    }
    void AddBillboard(const Billboard& billboard) { billboards_.push_back(billboard); }
    // Layers drawn after the scene; the lists must outlive the frame's render.
    void AddWorldLayer(const DrawList& list) { worldLayers_.push_back(&list); }
    void AddScreenLayer(const DrawList& list) { screenLayers_.push_back(&list); }
    // The glyph atlas the layers' text samples; the renderer uploads it once.
    void SetGlyphs(const GlyphAtlas& glyphs) { glyphs_ = glyphs; }

    const std::vector<MeshInstance>& Solid(PrimitiveType p) const { return solid_[Index(p)]; }
    const std::vector<MeshInstance>& Casters(PrimitiveType p) const { return casters_[Index(p)]; }
    const std::vector<BlendedMesh>& Blended() const { return blended_; }
    // Ribbons as [first, first + count) ranges of RibbonPoints().
    struct Range {
        size_t first, count;
    };
    const std::vector<RibbonPoint>& RibbonPoints() const { return ribbonPoints_; }
    const std::vector<Range>& Ribbons() const { return ribbons_; }
    const std::vector<Billboard>& Billboards() const { return billboards_; }
    const std::vector<const DrawList*>& WorldLayers() const { return worldLayers_; }
    const std::vector<const DrawList*>& ScreenLayers() const { return screenLayers_; }
    const GlyphAtlas& Glyphs() const { return glyphs_; }

private:
    static size_t Index(PrimitiveType p) { return static_cast<size_t>(p); }

    std::optional<View> view_;
    std::optional<Light> light_;
    std::array<std::vector<MeshInstance>, kPrimitiveCount> solid_, casters_;
    std::vector<BlendedMesh> blended_;
    std::vector<RibbonPoint> ribbonPoints_;
    std::vector<Range> ribbons_;
    std::vector<Billboard> billboards_;
    std::vector<const DrawList*> worldLayers_, screenLayers_;
    GlyphAtlas glyphs_;
};

}  // namespace outpost
