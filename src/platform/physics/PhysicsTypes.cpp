/*
 * Puts the four physics component classes into the TypeRegistry under fixed names, then appends an
 * installer to sceneInstallers that builds one PhysicsWorld for each scene it is run on.
 */
#include "platform/physics/PhysicsTypes.h"

#include "platform/core/AppContext.h"
#include "platform/core/Scene.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/RigidBody.h"
#include "platform/physics/SphereCollider.h"
#include "platform/scene/TypeRegistry.h"

namespace outpost {

void RegisterPhysicsTypes(AppContext& app) {
    TypeRegistry& types = app.Get<TypeRegistry>();
    types.Register<BoxCollider>("BoxCollider");
    types.Register<SphereCollider>("SphereCollider");
    types.Register<CapsuleCollider>("CapsuleCollider");
    types.Register<RigidBody>("RigidBody");
    app.sceneInstallers.push_back([](Scene& scene) {
        auto physics = std::make_unique<PhysicsWorld>(scene);
        // The raw pointer has to be taken before the move below, which leaves the local unique_ptr
        // null.
        scene.physics = physics.get();
        scene.AddSystem(std::move(physics));
    });
}

}  // namespace outpost
