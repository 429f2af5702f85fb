#include "game/GameTypes.h"

#include "platform/core/World.h"

namespace outpost {

void RegisterGameTypes(World& world) { (void)world; }

}  // namespace outpost
