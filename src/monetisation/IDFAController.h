#pragma once

#include "platform/core/Component.h"
#include "platform/scene/Reflection.h"

namespace outpost {

// The place of the iOS advertising-identifier (tracking permission) request. The Android build
// asks for no such permission, so the component does nothing; it stays in the scene so that an
// iOS build has it where the scene expects it.
class IDFAController : public Component {
public:
    static void Reflect(Reflection<IDFAController>&) {}
};

}  // namespace outpost
