#include "platform/physics/PhysicsTypes.h"

#include "platform/core/Scene.h"
#include "platform/app/World.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/SphereCollider.h"

namespace outpost {

void RegisterPhysicsTypes(World& world) {
    world.types.Register<BoxCollider>("BoxCollider");
    world.types.Register<SphereCollider>("SphereCollider");
    world.types.Register<CapsuleCollider>("CapsuleCollider");
    world.types.Register<RigidBody>("RigidBody");
    world.sceneInstallers.push_back([](Scene& scene) {
        auto physics = std::make_unique<PhysicsWorld>(scene);
        scene.physics = physics.get();
        scene.AddSystem(std::move(physics));
    });
}

}  // namespace outpost
