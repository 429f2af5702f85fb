#pragma once

#include "platform/core/Component.h"
#include "platform/scene/Reflection.h"

namespace outpost {

// The sun: a directional light shining along its object's forward, with soft shadows over
// `shadowDistance` metres around the point the camera looks at.
class Light : public Component {
public:
    Color color{1, 0.96f, 0.9f, 1};
    float intensity = 1;
    Color ambient{0.42f, 0.45f, 0.52f, 1};
    bool shadows = true;
    float shadowStrength = 0.6f;
    float shadowDistance = 40;

    Vec3 Direction() const;

    static void Reflect(Reflection<Light>& r);
};

}  // namespace outpost
