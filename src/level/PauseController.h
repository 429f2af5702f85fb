#pragma once

#include <vector>

#include "platform/core/Component.h"
#include "platform/scene/Reflection.h"

namespace outpost {

class WaveController;

// The pause window: freezes the game and lets the player continue or quit. It opens from its
// button, and by itself when the app goes to the background; it works only once the player has
// accepted the privacy policy (before that the policy window owns the screen).
class PauseController : public Component {
public:
    Ref<SceneObject> pauseWindow;
    Ref<WaveController> _waveController;
    // Overlay layers hidden while the window is open.
    std::vector<Ref<SceneObject>> cameraUpLayers;

    // The level controller stops the wave timer where it stood and freezes time; the overlays
    // go and the window comes.
    void PauseGame();
    // The wave timer resumes from where it stood, the overlays come back, and time runs again
    // (also when another window had frozen it).
    void ContinueGame();
    void QuitGame();

    static void Reflect(Reflection<PauseController>& r);
};

}  // namespace outpost
