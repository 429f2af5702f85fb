/*
 * Registers the component classes that draw or steer the view with the app's TypeRegistry, each
 * under a string equal to its class name. Lights and cameras are included because RenderSystem
 * reads them from the scene, though they draw nothing themselves.
 */
#include "platform/render/RenderTypes.h"

#include "platform/core/AppContext.h"
#include "platform/render/Camera.h"
#include "platform/render/CameraRig.h"
#include "platform/render/HealthBar.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Particles.h"
#include "platform/scene/TypeRegistry.h"

namespace outpost {

void RegisterPresentationTypes(AppContext& app) {
    TypeRegistry& types = app.Get<TypeRegistry>();
    types.Register<Camera>("Camera");
    types.Register<VirtualCamera>("VirtualCamera");
    types.Register<FramingTransposer>("FramingTransposer");
    types.Register<MeshRenderer>("MeshRenderer");
    types.Register<Light>("Light");
    types.Register<ParticleBurst>("ParticleBurst");
    types.Register<TrailRenderer>("TrailRenderer");
    types.Register<HealthBar>("HealthBar");
}

}  // namespace outpost
