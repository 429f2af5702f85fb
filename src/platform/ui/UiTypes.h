#pragma once

namespace outpost {

class World;
void RegisterUiTypes(World& world);

}  // namespace outpost
