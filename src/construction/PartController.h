#pragma once

#include "platform/core/Component.h"
#include "platform/core/MathTypes.h"
#include "platform/scene/Reflection.h"

namespace outpost {

// One part of a construction site's scaffold: it waits at its scattered start pose and glides
// into its built pose (local position and rotation zero) when its stage is delivered.
class PartController : public Component {
public:
    Vec3 startPosition{0, 0, 0};
    Quat startRotation{1, 0, 0, 0};
    bool isOpenGame = true;

    void OnCreate() override { RecordStart(); }
    void MoveToPoint();
    void ResetStartPosition();
    void DefaultPosition();
    bool IsMoving() const { return IsRunning(glide_); }

    static void Reflect(Reflection<PartController>& r);

private:
    void RecordStart();
    Sequence Glide();
    SequenceHandle glide_;
};

}  // namespace outpost
