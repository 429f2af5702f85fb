#pragma once

#include <functional>
#include <vector>

#include "platform/core/SceneSystem.h"
#include "platform/render/RenderQueue.h"

namespace outpost {

class Scene;

// Step 6 of the frame, when there is a renderer (nothing is drawn in headless runs): the
// submission pass fills the queue — the main camera's view, the first enabled light, every
// visual in hierarchy order, then the submitters in the order they were added (the UI
// layers, the overlay) — and the renderer draws it.
class RenderSystem : public SceneSystem {
public:
    using Submitter = std::function<void(RenderQueue&)>;

    explicit RenderSystem(Scene& scene) : scene_(scene) {}
    static RenderSystem* Of(const Scene& scene);

    void OnRender() override;
    // Something other than a visual that draws each frame (a system's layers).
    void AddSubmitter(Submitter submitter) { submitters_.push_back(std::move(submitter)); }
    // Fills `queue` with this frame's items.
    void Submit(RenderQueue& queue) const;

private:
    Scene& scene_;
    std::vector<Submitter> submitters_;
    RenderQueue queue_;
};

}  // namespace outpost
