/*
 * Runs the camera's two zoom sequences, which change the same framing distance and offset frame by
 * frame. The distance moves at a constant speed and alone decides when a zoom ends, while the
 * offset closes a share of its gap.
 */
#include "hero/CameraController.h"

#include <algorithm>

#include "platform/core/Scene.h"

namespace outpost {

void CameraController::OnStart() {
    if (VirtualCamera* camera = _virtualCamera.Get()) _framingTransposer = camera->Framing();
}

void CameraController::StartApproximation() {
    startApproximationCoroutine = StartSequence(Approximation());
}

void CameraController::ResetCamera() {
    resetCameraCoroutine = StartSequence(Reset());
}

// The share of the offset's gap closed this frame; the clamp keeps a long frame from overshooting.
float CameraController::Step() const {
    return std::clamp(speedCamera * scene().time.deltaTime, 0.0f, 1.0f);
}

Sequence CameraController::Approximation() {
    // Both sequences write the same two values, so the opposite one must stop first or they would
    // pull against each other.
    if (resetCameraCoroutine) StopSequence(resetCameraCoroutine);
    while (FramingTransposer* framing = _framingTransposer.Get()) {
        // Checked before the step, so the zoom ends slightly past the limit: with a limit of 8 and
        // steps of 0.5, 8.2 becomes 7.7 and stops. The offset stays wherever it has got to.
        if (framing->cameraDistance < levelingDistacne) break;
        framing->cameraDistance -= speedCamera * scene().time.deltaTime;
        const Vec3 offset = framing->trackedObjectOffset;
        framing->trackedObjectOffset = offset + (levelingOffset - offset) * Step();
        co_await NextFrame();
    }
}

Sequence CameraController::Reset() {
    if (startApproximationCoroutine) StopSequence(startApproximationCoroutine);
    while (FramingTransposer* framing = _framingTransposer.Get()) {
        if (framing->cameraDistance > defaultDistance) break;
        framing->cameraDistance += speedCamera * scene().time.deltaTime;
        const Vec3 offset = framing->trackedObjectOffset;
        framing->trackedObjectOffset = offset + (Vec3(0) - offset) * Step();
        co_await NextFrame();
    }
}

void CameraController::Reflect(Reflection<CameraController>& r) {
    r.Field("_virtualCamera", &CameraController::_virtualCamera);
    r.Field("speedCamera", &CameraController::speedCamera);
    r.Field("defaultDistance", &CameraController::defaultDistance);
    r.Field("levelingDistacne", &CameraController::levelingDistacne);
    r.Field("levelingOffset", &CameraController::levelingOffset);
    r.Method("StartApproximation", &CameraController::StartApproximation);
    r.Method("ResetCamera", &CameraController::ResetCamera);
}

}  // namespace outpost
