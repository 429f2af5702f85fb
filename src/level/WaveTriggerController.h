#pragma once

#include "platform/core/Component.h"
#include "platform/scene/Reflection.h"

namespace outpost {

// The kill volume of the wave: a unit of either side that enters it takes `damage`, once per
// entry. The level controller shows it when a timer starts outside a wave and hides it as
// the countdown begins.
class WaveTriggerController : public Component {
public:
    int damage = 0;

    void OnTriggerEnter(Collider& other) override;

    static void Reflect(Reflection<WaveTriggerController>& r);
};

}  // namespace outpost
