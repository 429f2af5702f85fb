/*
 * Collects a frame from the scene into the queue and passes it to the renderer. OnRender does
 * nothing without a renderer; otherwise Submit empties and refills the queue, which is kept
 * between frames, and Render draws it. Scene objects are read only during Submit.
 */
#include "platform/render/RenderSystem.h"

#include "platform/core/AppContext.h"
#include "platform/core/Scene.h"
#include "platform/draw2d/DrawLayers.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/Renderer.h"
#include "platform/render/Visual.h"

namespace outpost {

Renderer* CurrentRenderer(const Scene& scene) {
    // The context holds a pointer to the renderer, so both a missing slot and a null inside it
    // mean there is none.
    Renderer* const* slot = scene.app().Find<Renderer*>();
    return slot ? *slot : nullptr;
}

RenderSystem* RenderSystem::Of(const Scene& scene) { return scene.System<RenderSystem>(); }

void RenderSystem::OnRender() {
    Renderer* renderer = CurrentRenderer(scene_);
    if (!renderer) return;
    Submit(queue_);
    renderer->Render(queue_);
}

void RenderSystem::Submit(RenderQueue& queue) const {
    queue.Clear();
    // Without a main camera the view stays unset, and the renderer draws only the screen layers.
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
        // Intensity is folded into the colour: 0.9 at intensity 2 becomes 1.8. Ambient is not
        // scaled.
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
    scene_.ForEachSystem<DrawLayerSource>([&](DrawLayerSource& source) {
        // The first source with glyph coverage supplies the atlas for all layers.
        if (const GlyphAtlas glyphs = source.Glyphs(); glyphs.coverage && !queue.Glyphs().coverage)
            queue.SetGlyphs(glyphs);
        if (const DrawList* layer = source.WorldLayer()) queue.AddWorldLayer(*layer);
        if (const DrawList* layer = source.ScreenLayer()) queue.AddScreenLayer(*layer);
    });
}

}  // namespace outpost
