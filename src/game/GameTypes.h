#pragma once

namespace outpost {

class World;

// Registers every component type and enumeration of the game with the world.
void RegisterGameTypes(World& world);

}  // namespace outpost
