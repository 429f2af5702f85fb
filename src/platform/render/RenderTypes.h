#pragma once

namespace outpost {

class World;

// Registers the drawing components (camera, rig, meshes, light, particles, trails, health
// bars) and installs, for every new scene, the UI, overlay, animation and drawing systems.
void RegisterPresentationTypes(World& world);

}  // namespace outpost
