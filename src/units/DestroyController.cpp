/*
 * Starts an effect's sound and its removal countdown in the same start hook, so the length of the
 * sound has no say in when the object goes.
 */
#include "units/DestroyController.h"

#include "platform/core/Scene.h"
#include "platform/app/World.h"
#include "presentation/FeedbackRules.h"

namespace outpost {

void DestroyController::OnStart() {
    PlayIfSoundEnabled(world().prefs, audioSourceExplosion.Get());
    StartSequence(DestroyAfterLifetime());
}

Sequence DestroyController::DestroyAfterLifetime() {
    co_await WaitForSeconds(cooldownDestroy);
    // Kept as the last step, since the object destroyed is the one this component sits on.
    scene().Destroy(&object());
}

void DestroyController::Reflect(Reflection<DestroyController>& r) {
    r.Field("cooldownDestroy", &DestroyController::cooldownDestroy);
    r.Field("audioSourceExplosion", &DestroyController::audioSourceExplosion);
}

}  // namespace outpost
