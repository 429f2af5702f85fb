#pragma once

#include "platform/core/SceneSystem.h"

namespace outpost {

class Renderer;
class Scene;

// The GL renderer the app gave the scene's world while a window or offscreen surface
// exists; null in headless runs.
Renderer* CurrentRenderer(const Scene& scene);

// Step 6 of the frame: hands the scene to the renderer when there is one (the UI and the
// overlay have built their layers just before). Nothing is drawn in headless runs.
class RenderSystem : public SceneSystem {
public:
    explicit RenderSystem(Scene& scene) : scene_(scene) {}
    void OnRender() override;

private:
    Scene& scene_;
};

}  // namespace outpost
