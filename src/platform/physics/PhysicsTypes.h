#pragma once

namespace outpost {

class World;

// Registers the collider and body types and gives every new scene its physics world.
void RegisterPhysicsTypes(World& world);

}  // namespace outpost
