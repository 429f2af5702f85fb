/*
 * Passes animation calls on to the attack's two flags and to the step sound. Without an attack or
 * a sound source set, the calls that need it do nothing.
 */
#include "hero/AttackExoskeletonHelper.h"

#include "hero/AttackExosceleton.h"
#include "platform/app/World.h"
#include "platform/audio/AudioSource.h"
#include "presentation/FeedbackRules.h"

namespace outpost {

// Raises the flag that Attack checks, so the next trigger contact can strike again.
void AttackExoskeletonHelper::StartAttack() {
    if (AttackExosceleton* attack = _attackExosceleton.Get()) {
        attack->IsCantAttack(true);
        attack->IsEndAttack(true);
    }
}

// Leaves the flags just as Attack does, so no blow can start until StartAttack is called.
void AttackExoskeletonHelper::EndAttack() {
    if (AttackExosceleton* attack = _attackExosceleton.Get()) {
        attack->IsCantAttack(false);
        attack->IsEndAttack(false);
    }
}

void AttackExoskeletonHelper::PlaySound() { PlayIfSoundEnabled(world().prefs, audioStep.Get()); }

void AttackExoskeletonHelper::StopSound() {
    if (AudioSource* step = audioStep.Get()) step->Stop();
}

void AttackExoskeletonHelper::Reflect(Reflection<AttackExoskeletonHelper>& r) {
    r.Field("_attackExosceleton", &AttackExoskeletonHelper::_attackExosceleton);
    r.Field("audioStep", &AttackExoskeletonHelper::audioStep);
    r.Method("StartAttack", &AttackExoskeletonHelper::StartAttack);
    r.Method("EndAttack", &AttackExoskeletonHelper::EndAttack);
    r.Method("PlaySound", &AttackExoskeletonHelper::PlaySound);
    r.Method("StopSound", &AttackExoskeletonHelper::StopSound);
}

}  // namespace outpost
