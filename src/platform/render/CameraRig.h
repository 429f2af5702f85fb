#pragma once

#include "platform/core/Component.h"
#include "platform/scene/Reflection.h"

namespace outpost {

class Camera;

// How a virtual camera frames its target: it stands `cameraDistance` metres behind the
// tracked point along its own forward, where the tracked point is the target's position plus
// `trackedObjectOffset` (world axes).
class FramingTransposer : public Component {
public:
    float cameraDistance = 12;
    Vec3 trackedObjectOffset{0, 0, 0};
    float damping = 0;  // seconds to close most of the gap; 0 follows at once

    float CameraDistance() const { return cameraDistance; }
    void CameraDistance(float value) { cameraDistance = value; }
    Vec3 TrackedObjectOffset() const { return trackedObjectOffset; }
    void TrackedObjectOffset(const Vec3& value) { trackedObjectOffset = value; }

    static void Reflect(Reflection<FramingTransposer>& r);
    void DumpState(nlohmann::json& out) const override;
};

// A camera of the rig: each late frame it places itself by its framing component and hands
// its pose and field of view to the scene's camera (the one in `camera`, or the main one).
// Its own rotation (set in the scene) is the viewing angle.
class VirtualCamera : public Component {
public:
    Ref<SceneObject> follow;
    Ref<Camera> camera;
    float fieldOfView = 60;
    int priority = 10;

    FramingTransposer* Framing() const;
    SceneObject* Follow() const { return follow.Get(); }
    void Follow(SceneObject* target) { follow = target; }

    // Places the rig and the camera now (also done every late frame).
    void Apply(float deltaTime);

    void OnStart() override;
    void OnLateFrame() override;

    static void Reflect(Reflection<VirtualCamera>& r);
};

}  // namespace outpost
