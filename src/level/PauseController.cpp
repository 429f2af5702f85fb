/*
 * Opens and closes the pause window, leaving the freeze and the remembered countdown to the wave
 * controller.
 */
#include "level/PauseController.h"

#include "level/SaveKeys.h"
#include "level/WaveController.h"
#include "platform/app/World.h"
#include "platform/core/Scene.h"

namespace outpost {

void PauseController::PauseGame() {
    if (world().prefs.GetInt(keys::PrivacyPolicy) != 1) return;
    if (_waveController) _waveController->PauseGame();
    for (const Ref<SceneObject>& layer : cameraUpLayers)
        if (layer) layer->SetActive(false);
    if (pauseWindow) pauseWindow->SetActive(true);
}

void PauseController::ContinueGame() {
    // This must come before timeScale is set back to 1. WaveController::ContinueGame restarts an
    // interrupted countdown only while timeScale is still 0, so with the order reversed the
    // countdown would stay stopped.
    if (_waveController) _waveController->ContinueGame();
    for (const Ref<SceneObject>& layer : cameraUpLayers)
        if (layer) layer->SetActive(true);
    if (pauseWindow) pauseWindow->SetActive(false);
    scene().time.timeScale = 1;
}

// Quits at once through the device, with no question asked here.
void PauseController::QuitGame() { world().device.Quit(); }

void PauseController::Reflect(Reflection<PauseController>& r) {
    r.Field("pauseWindow", &PauseController::pauseWindow);
    r.Field("_waveController", &PauseController::_waveController);
    r.Field("cameraUpLayers", &PauseController::cameraUpLayers);
    r.Method("PauseGame", &PauseController::PauseGame);
    r.Method("ContinueGame", &PauseController::ContinueGame);
    r.Method("QuitGame", &PauseController::QuitGame);
}

}  // namespace outpost
