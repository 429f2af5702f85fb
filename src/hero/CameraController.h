#pragma once

#include "platform/core/Component.h"
#include "platform/core/MathTypes.h"
#include "platform/render/CameraRig.h"
#include "platform/scene/Reflection.h"

namespace outpost {

// Zooms the game camera in on the hero while an upgrade window is open (shorter distance,
// authored offset) and back out when it closes, a little every frame. At most one of the
// two runs: each stops the other.
class CameraController : public Component {
public:
    Ref<VirtualCamera> _virtualCamera;
    float speedCamera = 0;
    float defaultDistance = 0;
    float levelingDistacne = 0;
    Vec3 levelingOffset{0, 0, 0};

    SequenceHandle startApproximationCoroutine;
    SequenceHandle resetCameraCoroutine;
    Ref<FramingTransposer> _framingTransposer;

    void OnStart() override;

    void StartApproximation();
    void ResetCamera();

    static void Reflect(Reflection<CameraController>& r);

private:
    Sequence Approximation();
    Sequence Reset();
    float Step() const;
};

}  // namespace outpost
