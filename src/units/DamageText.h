#pragma once

#include "platform/core/Scene.h"
#include "platform/scene/AssetRefs.h"
#include "units/TextController.h"

namespace outpost {

// The floating "-{0}" over what took a hit, at its damage-text spot; nothing when the template
// or the spot is missing. Returns the new text, for the dealer's `spawnedDamageText`.
inline TextController* ShowDamageText(Scene& scene, const Template& prefab, SceneObject* place, int damage) {
    if (!place || !prefab) return nullptr;
    TextController* text = TextController::Spawn(scene, prefab, place->transform);
    if (text) text->ChangeText(TextController::DamageText(damage));
    return text;
}

}  // namespace outpost
