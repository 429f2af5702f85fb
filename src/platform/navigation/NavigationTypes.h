#pragma once

#include "platform/navigation/NavMeshBuilder.h"

namespace outpost {

class AppContext;

// Registers the agent type and gives every new scene its navigation world, whose mesh is cut
// from what `source` gathers.
void RegisterNavigationTypes(AppContext& app, NavGeometrySource source);

}  // namespace outpost
