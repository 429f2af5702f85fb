#pragma once

#include "platform/core/SceneSystem.h"
#include "platform/render/RenderQueue.h"

namespace outpost {

class Renderer;
class Scene;

// The GL renderer the app gave the scene's world while a window or offscreen surface
// exists; null in headless runs.
Renderer* CurrentRenderer(const Scene& scene);

// Step 6 of the frame, when there is a renderer (nothing is drawn in headless runs): the
// submission pass fills the queue — the main camera's view, the first enabled light, every
// enabled visual in hierarchy order, then the 2-D layers of the systems that draw them (the
// UI and the overlay, built just before) in the order they were installed — and the renderer
// draws it.
class RenderSystem : public SceneSystem {
public:
    explicit RenderSystem(Scene& scene) : scene_(scene) {}
    static RenderSystem* Of(const Scene& scene);

    void OnRender() override;
    // Fills `queue` with this frame's items.
    void Submit(RenderQueue& queue) const;

private:
    Scene& scene_;
    RenderQueue queue_;
};

}  // namespace outpost
