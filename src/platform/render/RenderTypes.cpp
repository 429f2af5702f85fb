#include "platform/render/RenderTypes.h"

#include <memory>

#include "platform/animation/AnimationSystem.h"
#include "platform/animation/Animator.h"
#include "platform/core/Scene.h"
#include "platform/app/World.h"
#include "platform/render/Camera.h"
#include "platform/render/CameraRig.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/Particles.h"
#include "platform/render/RenderSystem.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/UiSystem.h"

namespace outpost {

void RegisterPresentationTypes(World& world) {
    world.types.Register<Camera>("Camera");
    world.types.Register<VirtualCamera>("VirtualCamera");
    world.types.Register<FramingTransposer>("FramingTransposer");
    world.types.Register<MeshRenderer>("MeshRenderer");
    world.types.Register<Light>("Light");
    world.types.Register<ParticleBurst>("ParticleBurst");
    world.types.Register<TrailRenderer>("TrailRenderer");
    RegisterAnimationTypes(world);
    // Order matters within a frame: input routing, animation after the sequences, then the
    // UI layers and the overlay are built before the renderer draws them.
    world.sceneInstallers.push_back([](Scene& scene) {
        scene.AddSystem(std::make_unique<UiSystem>(scene));
        scene.AddSystem(std::make_unique<AnimationSystem>(scene));
        scene.AddSystem(std::make_unique<Overlay>(scene));
        scene.AddSystem(std::make_unique<RenderSystem>(scene));
    });
}

}  // namespace outpost
