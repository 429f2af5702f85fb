#include "platform/render/RenderSystem.h"

#include "platform/core/AppContext.h"
#include "platform/core/Scene.h"
#include "platform/render/Renderer.h"

namespace outpost {

Renderer* CurrentRenderer(const Scene& scene) {
    Renderer* const* slot = scene.app().Find<Renderer*>();
    return slot ? *slot : nullptr;
}

void RenderSystem::OnRender() {
    if (Renderer* r = CurrentRenderer(scene_)) r->Render(scene_);
}

}  // namespace outpost
