/*
 * Registers engine types with the given world, leaving UI, physics and navigation to their own
 * functions.
 */
#include "platform/scene/EngineTypes.h"

#include "platform/animation/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/World.h"
#include "platform/navigation/NavigationTypes.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/ui/UiTypes.h"

namespace outpost {

void RegisterEngineTypes(World& world) {
    RegisterUiTypes(world);
    RegisterPhysicsTypes(world);
    RegisterNavigationTypes(world);
    // The quoted name is a separate literal, so renaming the C++ class leaves it unchanged.
    world.types.Register<AudioSource>("AudioSource");
    world.types.Register<Animator>("Animator");
}

}  // namespace outpost
