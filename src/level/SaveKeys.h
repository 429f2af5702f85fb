#pragma once

#include <string>

#include "level/SharedTypes.h"

// Every key of the saved progress. The keys are the save format: never rename one.
// Formed keys append a scene object's name (exactly as authored) or a barracks type's
// value name to a prefix, with no separator.
namespace outpost::keys {

inline constexpr const char* NumberWave = "NumberWave";
inline constexpr const char* AllAttempts = "AllAttempts";
inline constexpr const char* IsActiveWave = "IsActiveWave";
// 1 from a win until its reward is paid: a run quit in between offers the reward again.
inline constexpr const char* IsWinRewardUnclaimed = "IsWinRewardUnclaimed";
// The attempt ("AllAttempts") whose "level_start" has been reported, so that a process started
// again on the same attempt does not report it twice.
inline constexpr const char* LevelStartAttempt = "LevelStartAttempt";
// Can go back to 0: WaveController clears it when a win opens a new barracks slot.
inline constexpr const char* TutorialEnd = "TutorialEnd";
inline constexpr const char* CheatsActivate = "CheatsActivate";
inline constexpr const char* CurrentBuild = "CurrentBuild";
inline constexpr const char* Money = "Money";
inline constexpr const char* Resources = "Resources";
inline constexpr const char* Health = "Health";
inline constexpr const char* DamageResistance = "DamageResistance";  // float
inline constexpr const char* StageProgressionArmour = "StageProgressionArmour";
inline constexpr const char* StageProgressionDamage = "StageProgressionDamage";
inline constexpr const char* DamageBulletPlayer = "DamageBulletPlayer";
inline constexpr const char* IndexSkin = "IndexSkin";
inline constexpr const char* ConfirmSkin = "ConfirmSkin";
inline constexpr const char* MainBuildActivate = "MainBuildActivate";
inline constexpr const char* TutorialFinger = "TutorialFinger";
inline constexpr const char* TutorialFingerLeveling = "TutorialFingerLeveling";
inline constexpr const char* FirstOpenBomb = "FirstOpenBomb";
// mine group ("Capacity" is its sentinel)
inline constexpr const char* Capacity = "Capacity";
// Serves as a divisor (60 / rate), so ReadMineRate returns at least 1.
inline constexpr const char* PerMinute = "PerMinute";
inline constexpr const char* LevelMine = "LevelMine";
inline constexpr const char* CostMineLeveling = "CostMineLeveling";
// armoury group ("LevelDamage" is its sentinel)
inline constexpr const char* LevelDamage = "LevelDamage";
inline constexpr const char* CostDamage = "CostDamage";
inline constexpr const char* LevelArmour = "LevelArmour";
inline constexpr const char* CostArmour = "CostArmour";
// hospital group
inline constexpr const char* LevelHospital = "LevelHospital";
inline constexpr const char* CostHospitalLeveling = "CostHospitalLeveling";
// headquarters group
inline constexpr const char* LevelMainBuild = "LevelMainBuild";
inline constexpr const char* CostMainBuildLeveling = "CostMainBuildLeveling";
// The pause window opens only when this holds exactly 1.
inline constexpr const char* PrivacyPolicy = "PrivacyPolicy";
inline constexpr const char* RateUs = "RateUs";
inline constexpr const char* SoundEnable = "SoundEnable";
inline constexpr const char* VibrationEnable = "VibrationEnable";

// State of a construction site: the bare name of its scene object.
inline std::string SiteState(const std::string& siteName) { return siteName; }
// A site named Gate keeps its state under "Gate" and its delivered pieces under
// "currentResourceGate".
inline std::string SiteResources(const std::string& siteName) { return "currentResource" + siteName; }
inline std::string BuildingHealth(const std::string& buildingName) { return "Health" + buildingName; }
// A turret object must not be named Mine, Damage, Armour, Hospital or MainBuild, or its key would
// equal one of the constants above.
inline std::string TurretLevel(const std::string& turretName) { return "Level" + turretName; }
inline std::string TurretCost(const std::string& turretName) { return "CostLevel" + turretName; }
inline std::string TurretDistance(const std::string& turretName) { return "CurrentDistance" + turretName; }
// The template name Player would give "DamageBulletPlayer", which is already a constant above.
inline std::string BulletDamage(const std::string& templateName) { return "DamageBullet" + templateName; }
inline std::string FirstOpen(const std::string& buildingName) { return "FirstOpen" + buildingName; }
// Tank gives "CapacityTank", so renaming a value of TypeBarracks would lose the capacities already
// saved.
inline std::string BarracksCapacity(TypeBarracks type) { return "Capacity" + EnumName(type); }
// The suffix keeps this value apart from the plain capacity: "CapacityTankAD" beside
// "CapacityTank".
inline std::string BarracksCapacityAD(TypeBarracks type) { return "Capacity" + EnumName(type) + "AD"; }
inline std::string BarracksCost(TypeBarracks type) { return "Cost" + EnumName(type); }
inline std::string UnlockedSkin(int index) { return "UnlockedSkin" + std::to_string(index); }

}  // namespace outpost::keys
