#pragma once

#include <memory>

#include "platform/services/LocalAdNetwork.h"

namespace outpost {

class World;

// The local ad network with its screens built on the world's UI: canvases above everything
// the game draws, kept through scene reloads.
std::unique_ptr<LocalAdNetwork> MakeLocalAdNetwork(World& world, LocalAdNetwork::Settings settings = {});

}  // namespace outpost
