// Compiled with the physics library's include path: physics uses the scene, and the scene's
// sources read assets, but physics itself declares no use of assets: the climb through the
// scene is refused too.
#include "platform/assets/AssetFile.h"

int outpost_layering_probe_physics_assets() { return 0; }
