/*
 * Places a virtual camera relative to the object it follows, then copies the resulting pose and
 * field of view onto a real Camera. The start hook snaps straight into position with a zero time
 * step. From then on the late frame hook repeats the work with the frame's delta time, unless an
 * active virtual camera with a higher priority exists. The framing component is optional, and
 * Apply has its own distance, offset and damping for when it is absent.
 */
#include "platform/render/CameraRig.h"

#include <cmath>

#include <nlohmann/json.hpp>

#include "platform/core/Scene.h"
#include "platform/render/Camera.h"

namespace outpost {

void FramingTransposer::Reflect(Reflection<FramingTransposer>& r) {
    r.Field("cameraDistance", &FramingTransposer::cameraDistance);
    r.Field("trackedObjectOffset", &FramingTransposer::trackedObjectOffset);
    r.Field("damping", &FramingTransposer::damping);
}

void FramingTransposer::DumpState(nlohmann::json& out) const {
    out["framing"] = {{"cameraDistance", cameraDistance},
                      {"trackedObjectOffset", {trackedObjectOffset.x, trackedObjectOffset.y, trackedObjectOffset.z}}};
}

FramingTransposer* VirtualCamera::Framing() const { return GetComponent<FramingTransposer>(); }

void VirtualCamera::Apply(float deltaTime) {
    Transform& t = transform();
    if (SceneObject* target = follow.Get()) {
        FramingTransposer* framing = Framing();
        const float distance = framing ? framing->cameraDistance : 10.0f;
        const Vec3 offset = framing ? framing->trackedObjectOffset : Vec3(0);
        const Vec3 desired = target->transform.Position() + offset - t.Forward() * distance;
        const float damping = framing ? framing->damping : 0.0f;
        if (damping > 0 && deltaTime > 0) {
            // The exponential makes smoothing independent of frame rate. With damping 0.5 and a
            // 0.5 s step, k is 1 - e^-1, about 0.63, and two 0.25 s steps close the same share of
            // the gap to a resting target.
            const float k = 1 - std::exp(-deltaTime / damping);
            t.SetPosition(glm::mix(t.Position(), desired, k));
        } else {
            t.SetPosition(desired);
        }
    }
    Camera* cam = camera.Get() ? camera.Get() : Camera::Main(scene());
    if (!cam) return;
    cam->transform().SetPosition(t.Position());
    cam->transform().SetRotation(t.Rotation());
    cam->fieldOfView = fieldOfView;
}

void VirtualCamera::OnStart() { Apply(0); }

// Equal priorities do not yield to each other: both cameras apply, and the last one to run sets
// the view.
void VirtualCamera::OnLateFrame() {
    // Of several live virtual cameras the one with the highest priority drives the view.
    for (VirtualCamera* other : scene().FindAll<VirtualCamera>())
        if (other != this && other->IsActiveAndEnabled() && other->priority > priority) return;
    Apply(scene().time.deltaTime);
}

void VirtualCamera::Reflect(Reflection<VirtualCamera>& r) {
    r.Field("follow", &VirtualCamera::follow);
    r.Field("camera", &VirtualCamera::camera);
    r.Field("fieldOfView", &VirtualCamera::fieldOfView);
    r.Field("priority", &VirtualCamera::priority);
}

}  // namespace outpost
