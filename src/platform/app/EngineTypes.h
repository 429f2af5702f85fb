#pragma once

namespace outpost {

class World;

// Registers every component type of the engine and installs the engine's scene systems.
// The game adds its own types after this (src/game/GameTypes.h).
void RegisterEngineTypes(World& world);

}  // namespace outpost
