#pragma once

namespace outpost {

class Scene;
class SceneObject;

// An engine facility that takes part in the frame (physics, navigation, UI, rendering).
// Systems are created with the scene, in the order the world lists them, and called at
// fixed points of the frame.
class SceneSystem {
public:
    virtual ~SceneSystem() = default;
    virtual void OnInput() {}          // step 1: route this frame's input
    virtual void OnFixedStep() {}      // step 2: after the components' physics-step hooks
    virtual void OnAfterSequences() {} // step 4: after sequences resumed (agents move)
    virtual void OnRender() {}         // step 6
    virtual void OnEndOfFrame() {}     // step 8: before destroyed objects go
    virtual void OnSceneLoaded() {}    // after a load or reload brought up its objects
};

}  // namespace outpost
