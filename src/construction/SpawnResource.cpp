/*
 * Replaces queued deposits one by one with fresh instances of the prefab. Overlapping runs share
 * the one queue, each taking from its front.
 */
#include "construction/SpawnResource.h"

#include <nlohmann/json.hpp>

#include "platform/core/Scene.h"

namespace outpost {

Sequence SpawnResource::SpawnRun() {
    // The count is fixed at the start: with two queued, a third added during the wait is not
    // counted by this run.
    const size_t n = resourcesPosition.size();
    for (size_t i = 0; i < n; ++i) {
        // Another run may have emptied the list while this one waited.
        if (resourcesPosition.empty()) co_return;
        Ref<SceneObject> first = resourcesPosition.front();
        resourcesPosition.erase(resourcesPosition.begin());
        // An entry already gone spawns nothing but still costs its cooldown.
        if (SceneObject* root = first.Get()) {
            scene().Instantiate(fullResourcePrefab, root->transform.Position(), Quat(1, 0, 0, 0), &object());
            scene().Destroy(root);
        }
        co_await WaitForSeconds(cooldonwSpawn);
    }
}

void SpawnResource::Reflect(Reflection<SpawnResource>& r) {
    r.Field("fullResourcePrefab", &SpawnResource::fullResourcePrefab);
    r.Field("cooldonwSpawn", &SpawnResource::cooldonwSpawn);
    r.Method("StartSpawn", &SpawnResource::StartSpawn);
}

void SpawnResource::DumpState(nlohmann::json& out) const { out["waitingRespawn"] = resourcesPosition.size(); }

}  // namespace outpost
