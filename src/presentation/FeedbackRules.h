#pragma once

namespace outpost {

class AudioSource;
class Prefs;
class World;

// The two switches of the settings panel, read at the moment of use so a change takes
// effect at the next sound or impulse. Only an exact 1 means "on"; a missing key reads 0.
bool IsSoundEnabled(const Prefs& prefs);
bool IsVibrationEnabled(const Prefs& prefs);

// Plays `source` once if sound is on and the source exists; true when it was started.
bool PlayIfSoundEnabled(const Prefs& prefs, AudioSource* source);
// One light impact if vibration is on; true when it fired.
bool VibrateIfEnabled(World& world, double atTime = 0);

}  // namespace outpost
