#pragma once

#include "platform/core/SceneSystem.h"

namespace outpost {

class Scene;

// Once a frame, after the sequences ran: the mixer hears from the scene's listener, every
// playing source in the world is placed again where it now stands, and a recording on the
// silent device takes the frame's share of samples.
class AudioSystem : public SceneSystem {
public:
    explicit AudioSystem(Scene& scene) : scene_(scene) {}
    void OnAfterSequences() override;

private:
    Scene& scene_;
};

}  // namespace outpost
