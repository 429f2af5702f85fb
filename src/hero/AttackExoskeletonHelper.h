#pragma once

#include "platform/core/Component.h"
#include "platform/scene/Reflection.h"

namespace outpost {

class AttackExosceleton;
class AudioSource;

// What the exoskeleton's authored animations call: the end of an attack swing makes the attack
// ready again, the footfalls play the step.
class AttackExoskeletonHelper : public Component {
public:
    Ref<AttackExosceleton> _attackExosceleton;
    Ref<AudioSource> audioStep;

    void StartAttack();
    void EndAttack();
    void PlaySound();
    void StopSound();

    static void Reflect(Reflection<AttackExoskeletonHelper>& r);
};

}  // namespace outpost
