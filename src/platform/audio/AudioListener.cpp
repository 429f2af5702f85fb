/*
 * Tells reflection about the listener's one field, under the name "facing".
 */
#include "platform/audio/AudioListener.h"

namespace outpost {

void AudioListener::Reflect(Reflection<AudioListener>& r) { r.Field("facing", &AudioListener::facing); }

}  // namespace outpost
