#include "platform/app/EngineTypes.h"

#include "platform/audio/AudioSource.h"
#include "platform/app/World.h"
#include "platform/render/RenderTypes.h"
#include "platform/navigation/NavigationTypes.h"
#include "platform/physics/PhysicsTypes.h"
#include "platform/ui/UiTypes.h"

namespace outpost {

void RegisterEngineTypes(World& world) {
    RegisterUiTypes(world);
    RegisterPhysicsTypes(world);
    RegisterNavigationTypes(world);
    world.types.Register<AudioSource>("AudioSource");
    RegisterPresentationTypes(world);  // camera, meshes, rig, animation, UI/overlay/draw systems
}

}  // namespace outpost
