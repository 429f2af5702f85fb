#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/scene/Reflection.h"

namespace outpost {

// The ears of the mix: where sounds in the world are heard from. It stands at its object (the
// hero, so the fight around it is what sounds loudest); the right ear points along the right
// axis of `facing` (the camera, so a sound is panned to the side of the screen it is on), or of
// its own object when that is empty.
class AudioListener : public Component {
public:
    Ref<SceneObject> facing;

    static void Reflect(Reflection<AudioListener>& r);
};

}  // namespace outpost
