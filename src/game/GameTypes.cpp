/*
 * Fills a world's type registry with the game's component classes, pairing each class with a text
 * name through one call apiece. The calls run straight through with no branch and no result to
 * look at, so the list itself is the whole of the logic. The registry is reached through the world
 * passed in, so a second world needs its own call. Header and registration go together: a class is
 * named here as a template argument, which is why this file includes the headers of game parts
 * that otherwise have little to do with one another.
 */
#include "game/GameTypes.h"

#include "buildings/BarracksController.h"
#include "buildings/CompleteBuildingController.h"
#include "buildings/MineController.h"
#include "buildings/TurretController.h"
#include "buildings/HospitalController.h"
#include "buildings/MainBuildController.h"
#include "buildings/ExchangerController.h"
#include "buildings/LevelingPlayerBuildController.h"
#include "construction/BombController.h"
#include "construction/BuildController.h"
#include "construction/PartController.h"
#include "construction/ResourceController.h"
#include "construction/SpawnResource.h"
#include "hero/AttackExosceleton.h"
#include "hero/AttackExoskeletonHelper.h"
#include "hero/CameraController.h"
#include "hero/ExoskeletonController.h"
#include "hero/ExoskeletonLogic.h"
#include "hero/FollowerController.h"
#include "hero/MovementPlayer.h"
#include "hero/PlayerController.h"
#include "hero/ShotController.h"
#include "hero/SkinsController.h"
#include "hero/SkinsReward.h"
#include "hero/TouchDynamicJoystick.h"
#include "level/BackupUnitsController.h"
#include "level/ReviveUnitsController.h"
#include "level/CheatsController.h"
#include "level/PauseController.h"
#include "level/WaveController.h"
#include "level/WaveTriggerController.h"
#include "monetisation/AdsSdkManager.h"
#include "monetisation/AppEvents.h"
#include "monetisation/IDFAController.h"
#include "monetisation/PrivacyPoliceController.h"
#include "monetisation/RateUsController.h"
#include "platform/app/World.h"
#include "presentation/OffscreenMarker.h"
#include "presentation/ModalWindow.h"
#include "presentation/WindowQueue.h"
#include "presentation/MusicController.h"
#include "level/FieldBounds.h"
#include "presentation/ReadabilitySettings.h"
#include "presentation/SideMark.h"
#include "presentation/SettingsController.h"
#include "presentation/SoundControllerButton.h"
#include "presentation/SoundManager.h"
#include "presentation/VibrationController.h"
#include "units/BotController.h"
#include "units/DestroyController.h"
#include "units/PointsUnitsController.h"
#include "units/ProjectileController.h"
#include "units/TextController.h"
#include "units/Trigger.h"
#include "units/WeaponController.h"

namespace outpost {

// A new component needs two edits here: its header among the includes and a line in this list. The
// name is a plain string that the compiler does not compare with the class, so a slip in it still
// builds. Every line below keeps the two spelled alike, letter for letter.
void RegisterGameTypes(World& world) {
        world.types.Register<WaveController>("WaveController");
    world.types.Register<FieldBounds>("FieldBounds");
    world.types.Register<BackupUnitsController>("BackupUnitsController");
    world.types.Register<ReviveUnitsController>("ReviveUnitsController");
    world.types.Register<WaveTriggerController>("WaveTriggerController");
    world.types.Register<PauseController>("PauseController");
    world.types.Register<CheatsController>("CheatsController");
    world.types.Register<AppEvents>("AppEvents");
    world.types.Register<AdsSdkManager>("AdsSdkManager");
    world.types.Register<RateUsController>("RateUsController");
    world.types.Register<PrivacyPoliceController>("PrivacyPoliceController");
    world.types.Register<IDFAController>("IDFAController");
    // No include above carries this class's own name; its declaration arrives through one of the
    // other headers. Take care when trimming includes that look unneeded, since this line stops
    // compiling if that header goes. The unusual spelling is the class's real one, and the string
    // follows it.
    world.types.Register<DynamicJoysctick>("DynamicJoysctick");
    world.types.Register<TouchDynamicJoystick>("TouchDynamicJoystick");
    world.types.Register<MovementPlayer>("MovementPlayer");
    world.types.Register<PlayerController>("PlayerController");
    world.types.Register<ShotController>("ShotController");
    world.types.Register<ExoskeletonController>("ExoskeletonController");
    world.types.Register<ExoskeletonLogic>("ExoskeletonLogic");
    // This class and the helper on the next line spell the shared word differently. Both strings
    // copy their class exactly, so evening out the spelling means changing the class, its header
    // and the string in one go.
    world.types.Register<AttackExosceleton>("AttackExosceleton");
    world.types.Register<AttackExoskeletonHelper>("AttackExoskeletonHelper");
    world.types.Register<SkinsController>("SkinsController");
    world.types.Register<SkinsReward>("SkinsReward");
    world.types.Register<ResourceController>("ResourceController");
    // A rename tool changes the class between the angle brackets but may leave the quoted name as
    // it was. After renaming a class such as this one, check the string by hand, because the pair
    // can drift apart without any error from the compiler.
    world.types.Register<SpawnResource>("SpawnResource");
    world.types.Register<PartController>("PartController");
    world.types.Register<BuildController>("BuildController");
    world.types.Register<BombController>("BombController");
    world.types.Register<SoundManager>("SoundManager");
    world.types.Register<SoundControllerButton>("SoundControllerButton");
    world.types.Register<VibrationController>("VibrationController");
    world.types.Register<SettingsController>("SettingsController");
    world.types.Register<TextController>("TextController");
    world.types.Register<DestroyController>("DestroyController");
    world.types.Register<Trigger>("Trigger");
    world.types.Register<OffscreenMarker>("OffscreenMarker");
    world.types.Register<ModalWindow>("ModalWindow");
        world.types.Register<WindowQueue>("WindowQueue");
        world.types.Register<MusicController>("MusicController");
    world.types.Register<ReadabilitySettings>("ReadabilitySettings");
    world.types.Register<SideMark>("SideMark");
    world.types.Register<CameraController>("CameraController");
    world.types.Register<FollowerController>("FollowerController");
    world.types.Register<CompleteBuildingController>("CompleteBuildingController");
    world.types.Register<BarracksController>("BarracksController");
    world.types.Register<MineController>("MineController");
    world.types.Register<TurretController>("TurretController");
    world.types.Register<HospitalController>("HospitalController");
    world.types.Register<MainBuildController>("MainBuildController");
    world.types.Register<ExchangerController>("ExchangerController");
    world.types.Register<LevelingPlayerBuildController>("LevelingPlayerBuildController");
    world.types.Register<PointsUnitsController>("PointsUnitsController");
    world.types.Register<BotController>("BotController");
    // Like the joystick class further up, this one has no include named after it and comes in
    // through another header.
    world.types.Register<MeleeSoldierController>("MeleeSoldierController");
    world.types.Register<ProjectileController>("ProjectileController");
    world.types.Register<WeaponController>("WeaponController");
}

}  // namespace outpost
