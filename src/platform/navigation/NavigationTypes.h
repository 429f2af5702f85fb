#pragma once

namespace outpost {

class World;

// Registers the agent type and gives every new scene its navigation world.
void RegisterNavigationTypes(World& world);

}  // namespace outpost
