#pragma once

namespace outpost {

class World;
class Scene;
struct NavGeometry;

// Registers every component type of the engine and installs the engine's scene systems.
// The game adds its own types after this (src/game/GameTypes.h).
void RegisterEngineTypes(World& world);

// The navigation mesh's inputs: every active collider of the scene marked as walkable ground
// or as an obstacle.
void AddColliderGeometry(const Scene& scene, NavGeometry& geometry);

}  // namespace outpost
