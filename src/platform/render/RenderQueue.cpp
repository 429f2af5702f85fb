#include "platform/render/RenderQueue.h"

namespace outpost {

void RenderQueue::Clear() {
    // Lists are cleared, not freed: a frame's queue is about as big as the last one.
    view_.reset();
    light_.reset();
    for (auto& list : solid_) list.clear();
    for (auto& list : casters_) list.clear();
    blended_.clear();
    ribbonPoints_.clear();
    ribbons_.clear();
    billboards_.clear();
    worldLayers_.clear();
    screenLayers_.clear();
    glyphs_ = {};
}

void RenderQueue::AddMesh(PrimitiveType primitive, const Mat4& model, const Color& color, bool castShadows) {
    if (color.a <= 0) return;
    const MeshInstance instance{model, {color.r, color.g, color.b, color.a}};
    if (color.a < 1) {
        blended_.push_back({primitive, instance});
        return;
    }
    solid_[Index(primitive)].push_back(instance);
    if (castShadows) casters_[Index(primitive)].push_back(instance);
}

}  // namespace outpost
