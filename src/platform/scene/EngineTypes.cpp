#include "platform/scene/EngineTypes.h"

#include "platform/core/World.h"

namespace outpost {

void RegisterEngineTypes(World& world) {
    (void)world;
}

}  // namespace outpost
