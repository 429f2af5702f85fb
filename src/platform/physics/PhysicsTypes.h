#pragma once

namespace outpost {

class AppContext;

// Registers the collider and body types and gives every new scene its physics world.
void RegisterPhysicsTypes(AppContext& app);

}  // namespace outpost
