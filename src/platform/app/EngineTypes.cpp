/*
 * Sets up the engine's side of a world: it registers the component types, then leaves an installer
 * that adds the per-frame systems to the scene it is given. Navigation receives
 * AddColliderGeometry as a function and gets its ground and obstacles from the colliders that way.
 * The UI reaches the camera through callbacks instead of holding one.
 */
#include "platform/app/EngineTypes.h"

#include <memory>

#include "platform/animation/AnimationSystem.h"
#include "platform/animation/Animator.h"
#include "platform/app/BugReport.h"
#include "platform/app/World.h"
#include "platform/audio/AudioListener.h"
#include "platform/audio/AudioSource.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Scene.h"
#include "platform/navigation/NavMeshBuilder.h"
#include "platform/navigation/NavigationTypes.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/render/Camera.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/RenderTypes.h"
#include "platform/ui/Overlay.h"
#include "platform/ui/UiSystem.h"
#include "platform/ui/UiTypes.h"

namespace outpost {

void AddColliderGeometry(const Scene& scene, NavGeometry& geometry) {
    // Colliders with the role None are left out; for the others the flag is true for walkable
    // ground and false for an obstacle.
    for (Collider* c : scene.FindAll<Collider>(false))
        if (c->navMesh != NavMeshRole::None) geometry.AddShape(c->ComputeWorldShape(), c->navMesh == NavMeshRole::Walkable);
}

void RegisterEngineTypes(World& world) {
    RegisterUiTypes(world);
    RegisterPhysicsTypes(world);
    RegisterNavigationTypes(world, AddColliderGeometry);
    world.types.Register<AudioSource>("AudioSource");
    world.types.Register<AudioListener>("AudioListener");
    world.types.Register<BugReportButton>("BugReportButton");
    RegisterPresentationTypes(world);  // camera, meshes, rig, light, particles, trails
    RegisterAnimationTypes(world);
    // Order matters within a frame: input routing, animation after the sequences, then the
    // UI layers and the overlay are built before the renderer draws them.
    world.sceneInstallers.push_back([](Scene& scene) {
                // Both callbacks keep a reference to the scene, so they may only be called while
                // it lives. They look up the main camera at each call, so a camera that is
                // replaced needs no new wiring.
                scene.AddSystem(std::make_unique<UiSystem>(
            scene,
            [&scene]() -> const Transform* {
                const Camera* cam = Camera::Main(scene);
                return cam ? &cam->transform() : nullptr;
            },
            [&scene](Mat4& viewProjection) {
                const Camera* cam = Camera::Main(scene);
                // With no camera the matrix stays as the caller had it, and only the return value
                // tells.
                if (!cam) return false;
                viewProjection = cam->ViewProjection();
                return true;
            }));
                scene.AddSystem(std::make_unique<AnimationSystem>(scene));
        scene.AddSystem(std::make_unique<AudioSystem>(scene));
        scene.AddSystem(std::make_unique<Overlay>(scene));
        scene.AddSystem(std::make_unique<RenderSystem>(scene));
    });
}

}  // namespace outpost
