#pragma once

namespace outpost {

class AppContext;

// Registers the drawing components (camera, rig, meshes, light, particles, trails, health
// bars).
void RegisterPresentationTypes(AppContext& app);

}  // namespace outpost
