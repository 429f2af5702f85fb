/*
 * Turns its object's forward into a unit direction for light and exposes the settings to
 * reflection; RenderSystem::Submit copies both into the frame's queue.
 */
#include "platform/render/Light.h"

#include "platform/core/SceneObject.h"

namespace outpost {

Vec3 Light::Direction() const { return glm::normalize(transform().Forward()); }

void Light::Reflect(Reflection<Light>& r) {
    r.Field("color", &Light::color);
    r.Field("intensity", &Light::intensity);
    r.Field("ambient", &Light::ambient);
    r.Field("shadows", &Light::shadows);
    r.Field("shadowStrength", &Light::shadowStrength);
    r.Field("shadowDistance", &Light::shadowDistance);
}

}  // namespace outpost
