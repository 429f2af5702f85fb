#pragma once

#include <vector>

#include "platform/core/Component.h"
#include "platform/scene/AssetRefs.h"
#include "platform/scene/Reflection.h"

namespace outpost {

// Puts new deposits where broken ones stood, oldest first, one every `cooldonwSpawn` seconds.
class SpawnResource : public Component {
public:
    Template fullResourcePrefab;
    float cooldonwSpawn = 0;
    std::vector<Ref<SceneObject>> resourcesPosition;

    void AddFullResource(SceneObject* root) { resourcesPosition.emplace_back(root); }
    void StartSpawn() { StartSequence(SpawnRun()); }

    static void Reflect(Reflection<SpawnResource>& r);
    void DumpState(nlohmann::json& out) const override;

private:
    Sequence SpawnRun();
};

}  // namespace outpost
