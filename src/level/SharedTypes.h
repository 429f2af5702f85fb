#pragma once

#include "platform/core/Enum.h"

namespace outpost {

// Side of a unit or bomb.
enum class TypeBot { Enemy = 0, Player = 1 };
// Side of a building: note the opposite numbering to TypeBot.
enum class TypeBuildings { Player = 0, Enemy = 1 };
// Kind of a barracks and of its units; the value names are part of saved keys.
enum class TypeBarracks {
    MeleeSoldier = 0,
    Soldier = 1,
    Sniper = 2,
    RocketScientist = 3,
    Tank = 4,
    Hummer = 5,
    MovementTurret = 6,
    Airplane = 7,
    Helicopter = 8
};
// Values of the animator parameters "StateUp", "StateDown" (hero) and "State" (units).
enum class StateAnim { Idle = 0, Run = 1, Attack = 2, Mining = 3, Die = 4 };
enum class StateAnimExosceleton { Idle = 0, Walk = 1, Attack = 2, Death = 3 };
// Icon kind of the guidance marker.
enum class TypeIcon { Resource = 0, Building = 1, InteractionBuildingExchange = 2, InteractionBuildingLeveling = 3 };

}  // namespace outpost

OUTPOST_ENUM(outpost::TypeBot, Enemy, Player)
OUTPOST_ENUM(outpost::TypeBuildings, Player, Enemy)
OUTPOST_ENUM(outpost::TypeBarracks, MeleeSoldier, Soldier, Sniper, RocketScientist, Tank, Hummer, MovementTurret,
             Airplane, Helicopter)
OUTPOST_ENUM(outpost::StateAnim, Idle, Run, Attack, Mining, Die)
OUTPOST_ENUM(outpost::StateAnimExosceleton, Idle, Walk, Attack, Death)
OUTPOST_ENUM(outpost::TypeIcon, Resource, Building, InteractionBuildingExchange, InteractionBuildingLeveling)
