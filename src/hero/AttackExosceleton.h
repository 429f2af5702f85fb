#pragma once

#include <vector>

#include "platform/core/Component.h"
#include "platform/core/LayerMask.h"
#include "platform/scene/AssetRefs.h"
#include "platform/scene/Reflection.h"

namespace outpost {

class AudioSource;
class Collider;
class ExoskeletonLogic;
class TextController;

// The exoskeleton's melee attack. It sits on the attack's trigger volume, which the hero shows
// only during a ride: while an enemy unit or building stays inside, it smashes every enemy
// found in its hit sphere, once each, and is ready again when the authored attack animation
// calls StartAttack (AttackExoskeletonHelper).
class AttackExosceleton : public Component {
public:
    // --- set by the scene ---
    float radiusDetect = 0;
    int damage = 0;
    LayerMask layerMaskEnemy;
    Ref<SceneObject> positionCheckColliders;
    Template damageTextPrefab;
    Ref<ExoskeletonLogic> _exoskeletonLogic;
    Ref<AudioSource> audioSourceAttack;

    // --- run time ---
    std::vector<Ref<Collider>> hitColliders;
    bool isCantAttack = true;
    bool isEndAttack = true;
    Ref<TextController> spawnedDamageText;

    bool IsCantAttack() const { return isCantAttack; }
    void IsCantAttack(bool value) { isCantAttack = value; }
    bool IsEndAttack() const { return isEndAttack; }
    void IsEndAttack(bool value) { isEndAttack = value; }

    // A new ride: ready, with a fresh search (the last one is from the end of the last ride,
    // and would hit whoever stood round the walker then, wherever they are now).
    void OnEnable() override {
        isCantAttack = true;
        Detect();
    }
    void OnFrame() override { Detect(); }
    void OnTriggerStay(Collider& other) override;

    void Attack();

    static void Reflect(Reflection<AttackExosceleton>& r);
    void DumpState(nlohmann::json& out) const override;

private:
    void Detect();
    void ShowDamage(SceneObject* place);

    std::vector<Collider*> queryBuffer_;
};

}  // namespace outpost
