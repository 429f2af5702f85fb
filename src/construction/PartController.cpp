/*
 * Moves a scaffold part between its start pose and its built pose, which is zero position and no
 * rotation relative to its parent.
 */
#include "construction/PartController.h"

#include <algorithm>

#include <glm/geometric.hpp>

#include "platform/core/Scene.h"

namespace outpost {

void PartController::RecordStart() {
    // Recorded once: later resets happen after the part has moved and would otherwise take the
    // moved pose as the start.
    if (!isOpenGame) return;
    startPosition = transform().localPosition;
    startRotation = transform().localRotation;
    isOpenGame = false;
}

void PartController::MoveToPoint() {
    // Two glides at once would each take a step per frame.
    StopSequence(glide_);
    glide_ = StartSequence(Glide());
}

Sequence PartController::Glide() {
    for (;;) {
        // A 0.02 s frame covers 6 percent of the remaining way, so the part slows as it nears its
        // place.
        const float t = std::clamp(3.0f * scene().time.deltaTime, 0.0f, 1.0f);
        transform().localPosition += (Vec3(0) - transform().localPosition) * t;
        transform().localRotation = glm::slerp(transform().localRotation, Quat(1, 0, 0, 0), t);
        if (glm::length(transform().localPosition) <= 0.00001f) co_return;
        co_await NextFrame();
    }
}

void PartController::ResetStartPosition() {
    RecordStart();
    StopSequence(glide_);
    transform().localPosition = startPosition;
    transform().localRotation = startRotation;
}

void PartController::DefaultPosition() {
    StopSequence(glide_);
    transform().localPosition = Vec3(0);
    transform().localRotation = Quat(1, 0, 0, 0);
}

void PartController::Reflect(Reflection<PartController>& r) {
    r.Method("MoveToPoint", &PartController::MoveToPoint);
    r.Method("ResetStartPosition", &PartController::ResetStartPosition);
    r.Method("DefaultPosition", &PartController::DefaultPosition);
}

}  // namespace outpost
