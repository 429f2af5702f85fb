#include "platform/render/RenderSystem.h"

#include "platform/core/Scene.h"
#include "platform/app/World.h"
#include "platform/render/Renderer.h"

namespace outpost {

void RenderSystem::OnRender() {
    if (Renderer* r = scene_.world().renderer) r->Render(scene_);
}

}  // namespace outpost
