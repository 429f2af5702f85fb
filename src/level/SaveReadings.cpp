/*
 * Turns saved values into ones the game can use, whatever the store holds. Numbers out of range
 * are clamped, reset to a default or replaced by the scene's value, depending on the reading; the
 * store itself is not written.
 */
#include "level/SaveReadings.h"

#include <algorithm>
#include <cmath>

#include "level/SaveKeys.h"

namespace outpost {

int ReadLevelNumber(const Prefs& prefs) { return std::max(1, prefs.GetInt(keys::NumberWave)); }

int ReadAttempts(const Prefs& prefs) { return std::max(1, prefs.GetInt(keys::AllAttempts)); }

int ReadCount(const Prefs& prefs, const std::string& key) { return std::max(0, prefs.GetInt(key)); }

// Anything outside 0 to 2 starts the site over at 0 instead of being clamped to 2.
int ReadSiteState(const Prefs& prefs, const std::string& key) {
    const int state = prefs.GetInt(key);
    return state >= 0 && state <= 2 ? state : 0;
}

int ReadStage(const Prefs& prefs, const std::string& key, int stageCount) {
    // With no stages the clamp's upper end would fall below its lower one, which std::clamp does
    // not allow.
    if (stageCount <= 0) return 0;
    return std::clamp(prefs.GetInt(key), 0, stageCount - 1);
}

// Unlike a stage, a bad index falls back to the first skin: 9 of 4 gives 0, where ReadStage gives
// 3.
int ReadSkinIndex(const Prefs& prefs, int skinCount) {
    const int index = prefs.GetInt(keys::IndexSkin);
    return index >= 0 && index < skinCount ? index : 0;
}

float ReadDamageResistance(const Prefs& prefs) {
    const float value = prefs.GetFloat(keys::DamageResistance);
    return std::isfinite(value) && value > 0.0f ? value : 1.0f;
}

int ReadMaxHealth(const Prefs& prefs, int sceneHealth) {
    const int health = prefs.GetInt(keys::Health);
    if (health > 0) return health;
    return sceneHealth > 0 ? sceneHealth : 1;
}

int ReadMineRate(const Prefs& prefs, int sceneRate) {
    const int rate = prefs.GetInt(keys::PerMinute);
    if (rate > 0) return rate;
    return sceneRate > 0 ? sceneRate : 1;
}

// One stored key is enough for the whole group to count as stored.
bool GroupStored(const Prefs& prefs, std::initializer_list<std::string> keys) {
    for (const std::string& key : keys)
        if (prefs.HasKey(key)) return true;
    return false;
}

int ReadSentinel(const Prefs& prefs, const std::string& key, int current) {
    return prefs.HasKey(key) ? prefs.GetInt(key) : current;
}

}  // namespace outpost
