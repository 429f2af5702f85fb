#pragma once

#include <vector>

#include "level/SharedTypes.h"
#include "platform/core/Component.h"
#include "platform/core/MathTypes.h"
#include "platform/render/Camera.h"
#include "platform/scene/AssetRefs.h"
#include "platform/scene/Reflection.h"

namespace outpost {

// The tutorial's pointer: an icon on each tracked object while it is on screen, or pinned to
// the edge of a margin rectangle with an arrow turned towards it while it is off screen or
// behind the camera. Drawn on the overlay's repaint while its object is shown.
class OffscreenMarker : public Component {
public:
    Sprite iconBuildings;
    Sprite iconResource;
    Sprite iconInteractionBuildingExchange;
    Sprite iconInteractionBuildingLeveling;
    Sprite arrow;  // its top edge is the tip

    Sprite icon;  // of the latest registration, used for every tracked object
    Ref<Camera> _camera;
    std::vector<Ref<SceneObject>> _trackedObjects;

    void OnStart() override { Initialization(); }
    void OnOverlay() override { ChangedPositionMarker(); }

    void Initialization();
    void Register(SceneObject* target, TypeIcon typeIcon);
    void Remove();
    void ActivateMarker();
    void DeactivateMarker();
    // A world point guaranteed not to lie behind the camera: a point behind it is mirrored
    // in the camera's plane, a point on the plane nudged forward.
    Vec3 FixBehindCamera(const Vec3& point) const;
    void ChangedPositionMarker();

    const std::vector<Ref<SceneObject>>& TrackedObjects() const { return _trackedObjects; }

    static void Reflect(Reflection<OffscreenMarker>& r);
    void DumpState(nlohmann::json& out) const override;
};

}  // namespace outpost
