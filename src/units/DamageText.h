#pragma once

#include "platform/core/Scene.h"
#include "platform/scene/AssetRefs.h"
#include "units/TextController.h"

namespace outpost {

// The floating "-{0}" over what took a hit, at its damage-text spot; nothing when the template
// or the spot is missing. Hits on one spot in quick succession add up on one number. Returns
// the text that shows the hit, for the dealer's `spawnedDamageText`.
inline TextController* ShowDamageText(Scene& scene, const Template& prefab, SceneObject* place, int damage) {
        if (!place || !prefab) return nullptr;
    for (TextController* floating : scene.FindAll<TextController>())
        if (floating->TakesDamageOf(*place)) {
            floating->AddDamage(damage);
            return floating;
        }
    TextController* text = TextController::Spawn(scene, prefab, place->transform);
    if (text) text->ShowDamage(*place, damage);
    return text;
}

}  // namespace outpost
