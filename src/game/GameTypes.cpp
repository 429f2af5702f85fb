#include "game/GameTypes.h"

#include "level/WaveController.h"
#include "platform/core/World.h"

namespace outpost {

void RegisterGameTypes(World& world) {
    world.types.Register<WaveController>("WaveController");
}

}  // namespace outpost
