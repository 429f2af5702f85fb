#pragma once

#include <initializer_list>
#include <string>

#include "platform/services/Prefs.h"

// The sane readings of saved values that a damaged or hand-edited store can hold. Each helper
// reads one kind of value and returns what the game can run with, keeping the player's
// progress wherever the stored value still says something about it. None of them writes: the
// stored value stays as it was until the game writes that key for its own reasons, so a
// reading never destroys evidence and never turns a read into a save. The table of readings
// is in docs/saves.md; owners of these keys read through these helpers.
namespace outpost {

// "NumberWave": the level, from 1. Anything below 1 reads 1.
int ReadLevelNumber(const Prefs& prefs);
// "AllAttempts": attempts so far, the current one included. Anything below 1 reads 1.
int ReadAttempts(const Prefs& prefs);
// A count that cannot be negative: "Money", "Resources", "currentResource" + site name.
// Below 0 reads 0; any other value is kept, however large.
int ReadCount(const Prefs& prefs, const std::string& key);
// A construction site's state (its bare object name): 0, 1 and 2 are kept; any other value
// reads 0 (under construction), so the site can be finished again with the pieces already
// delivered, which are stored under their own key.
int ReadSiteState(const Prefs& prefs, const std::string& key);
// A look stage ("StageProgressionArmour", "StageProgressionDamage"): an index into a list of
// `stageCount` looks, capped into the list (below 0 reads 0, past the end reads the last
// stage, which keeps the upgrades bought). An empty list reads 0.
int ReadStage(const Prefs& prefs, const std::string& key, int stageCount);
// "IndexSkin": the worn skin, an index into a list of `skinCount` skins. Outside the list
// reads 0, the skin every player has; a capped index could name a skin not unlocked.
int ReadSkinIndex(const Prefs& prefs, int skinCount);
// "DamageResistance" (float), the divisor of the damage the hero takes: 0, negative, NaN
// or infinite reads 1.0, the value of a fresh start.
float ReadDamageResistance(const Prefs& prefs);
// "Health", the hero's maximum health: below 1 reads the scene's maximum `sceneHealth` (the
// value of a fresh start), or 1 when that is not positive either; a hero with no health
// would be alive with nothing to lose. Any positive value is kept.
int ReadMaxHealth(const Prefs& prefs, int sceneHealth);
// "PerMinute", the mine's rate in pieces a minute; the mine waits 60 / rate seconds a piece.
// 0 or below (also what a missing key of a present group reads) reads the scene's rate
// `sceneRate`, or 1 when that is not positive either.
int ReadMineRate(const Prefs& prefs, int sceneRate);

// A group of keys saved together, its sentinel first: whether the group was ever saved. The
// sentinel tells; but a store can hold the sentinel unreadable (a value that is not a number
// reads as missing) beside the group's healthy keys, and then the group is saved all the
// same: its owner reads it rather than write its defaults over the healthy keys.
bool GroupStored(const Prefs& prefs, std::initializer_list<std::string> keys);
// The sentinel of a stored group: its value, or `current` (the owner's own value, as at a
// fresh start) when it cannot be read.
int ReadSentinel(const Prefs& prefs, const std::string& key, int current);

}  // namespace outpost
