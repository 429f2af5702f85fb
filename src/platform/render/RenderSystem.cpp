#include "platform/render/RenderSystem.h"

#include "platform/core/Scene.h"
#include "platform/core/World.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/Renderer.h"
#include "platform/render/Visual.h"

namespace outpost {

RenderSystem* RenderSystem::Of(const Scene& scene) { return scene.System<RenderSystem>(); }

void RenderSystem::OnRender() {
    Renderer* renderer = scene_.world().renderer;
    if (!renderer) return;
    Submit(queue_);
    renderer->Render(queue_);
}

void RenderSystem::Submit(RenderQueue& queue) const {
    queue.Clear();
    if (const Camera* cam = Camera::Main(scene_)) {
        RenderQueue::View v;
        v.view = cam->ViewMatrix();
        v.projection = cam->ProjectionMatrix();
        v.eye = cam->Position();
        v.forward = cam->Forward();
        v.viewport = cam->PixelRect();
        v.background = cam->backgroundColor;
        queue.SetView(v);
    }
    for (const Light* light : scene_.FindAll<Light>()) {
        if (!light->Enabled()) continue;
        RenderQueue::Light l;
        l.direction = light->Direction();
        l.color = {light->color.r * light->intensity, light->color.g * light->intensity,
                   light->color.b * light->intensity, 1};
        l.ambient = light->ambient;
        l.shadows = light->shadows;
        l.shadowStrength = light->shadowStrength;
        l.shadowDistance = light->shadowDistance;
        queue.SetLight(l);
        break;
    }
    for (const Visual* visual : scene_.FindAll<Visual>())
        if (visual->Enabled()) visual->Submit(queue);
    for (const Submitter& submit : submitters_) submit(queue);
}

}  // namespace outpost
