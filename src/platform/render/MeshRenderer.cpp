/*
 * Queues one shape per visual: ModelMatrix places it, and RenderQueue::AddMesh sorts it into solid
 * or blended by alpha.
 */
#include "platform/render/MeshRenderer.h"

#include <glm/gtc/matrix_transform.hpp>
#include <nlohmann/json.hpp>

#include "platform/core/SceneObject.h"
#include "platform/render/RenderQueue.h"

namespace outpost {

Mat4 MeshRenderer::ModelMatrix() const {
    // The size applies first, then the offset, then the object's world matrix. With size 2 and
    // offset x 1, a corner at x 0.5 lands at 0.5 * 2 + 1 = 2 locally.
    Mat4 local = glm::translate(Mat4(1), offset);
    local = glm::scale(local, size);
    return transform().WorldMatrix() * local;
}

void MeshRenderer::Submit(RenderQueue& queue) const {
    queue.AddMesh(primitive, ModelMatrix(), color, castShadows);
}

void MeshRenderer::Reflect(Reflection<MeshRenderer>& r) {
    r.Field("primitive", &MeshRenderer::primitive);
    r.Field("color", &MeshRenderer::color);
    r.Field("size", &MeshRenderer::size);
    r.Field("offset", &MeshRenderer::offset);
    r.Field("castShadows", &MeshRenderer::castShadows);
    r.Field("receiveShadows", &MeshRenderer::receiveShadows);
}

void MeshRenderer::DumpState(nlohmann::json& out) const {
    out["mesh"] = {{"primitive", EnumName(primitive)}, {"color", {color.r, color.g, color.b, color.a}}};
}

}  // namespace outpost
