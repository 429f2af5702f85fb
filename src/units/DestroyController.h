#pragma once

#include "platform/audio/AudioSource.h"
#include "platform/core/Component.h"
#include "platform/scene/Reflection.h"

namespace outpost {

// Timed removal of a short-lived effect (an explosion and the like): its sound plays once at
// its start, under the sound setting, and the object goes `cooldownDestroy` seconds later.
class DestroyController : public Component {
public:
    float cooldownDestroy = 0;
    Ref<AudioSource> audioSourceExplosion;

    void OnStart() override;

    static void Reflect(Reflection<DestroyController>& r);

private:
    Sequence DestroyAfterLifetime();
};

}  // namespace outpost
