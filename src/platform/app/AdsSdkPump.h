#pragma once

namespace outpost {

class World;

// Makes the world's ad SDK take part in every scene's frame, and hands it the outcomes that
// the scripts' "ad" lines choose.
void InstallAdsSdkPump(World& world);

}  // namespace outpost
