#pragma once

#include "platform/core/Component.h"
#include "platform/scene/AssetRefs.h"
#include "platform/scene/Reflection.h"

namespace outpost {

class TextController;

// The melee weapon of a melee unit: a strike lands `delayAttack` seconds after the swing, on
// whatever was struck at, if it is still there. Several strikes may be pending at once.
class WeaponController : public Component {
public:
    int damage = 0;
    float delayAttack = 0;
    Template damageTextPrefab;

    Ref<TextController> spawnedDamageText;

    void Attack(SceneObject* target);

    static void Reflect(Reflection<WeaponController>& r);

private:
    Sequence Strike(Ref<SceneObject> target);
    void ShowDamage(SceneObject* place);
};

}  // namespace outpost
