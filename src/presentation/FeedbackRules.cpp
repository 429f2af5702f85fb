/*
 * Gates sound and vibration on the stored settings: each helper reads its key again on the call,
 * so nothing here has to be told of a change.
 */
#include "presentation/FeedbackRules.h"

#include "level/SaveKeys.h"
#include "platform/audio/AudioSource.h"
#include "platform/app/World.h"
#include "platform/services/Prefs.h"

namespace outpost {

bool IsSoundEnabled(const Prefs& prefs) {
    return prefs.GetInt(keys::SoundEnable) == 1;
}

bool IsVibrationEnabled(const Prefs& prefs) {
    return prefs.GetInt(keys::VibrationEnable) == 1;
}

bool PlayIfSoundEnabled(const Prefs& prefs, AudioSource* source) {
    // A missing source gives false even while sound is on.
    if (!source || !IsSoundEnabled(prefs)) return false;
    source->Play();
    return true;
}

bool VibrateIfEnabled(World& world, double atTime) {
    if (!IsVibrationEnabled(world.prefs)) return false;
    world.haptics.LightImpact(atTime);
    return true;
}

}  // namespace outpost
