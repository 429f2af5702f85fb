#pragma once

#include <vector>

#include "level/SharedTypes.h"
#include "platform/core/Component.h"
#include "platform/scene/AssetRefs.h"
#include "platform/scene/FieldCodec.h"
#include "platform/scene/Reflection.h"

namespace outpost {

class BarracksController;
class BotController;
class PlayerController;
class PointsUnitsController;
class WaveController;

// One kind of unit a revive brings back: `countUnit` of them join `barrack`.
struct ReviveUnits {
    Template unit;
    Ref<BarracksController> barrack;
    Ref<PointsUnitsController> pointsUnitsController;
    TypeBarracks typeBarrack = TypeBarracks::Soldier;
    int countUnit = 0;
};

template <>
struct FieldCodec<ReviveUnits> {
    static void Read(const nlohmann::json& j, ReviveUnits& out, LoadContext& ctx);
};

// The units a revive puts around the hero. They march on the enemy at once and count as
// active units and attackers of the wave; afterwards they are ordinary units of their barracks.
class ReviveUnitsController : public Component {
public:
    // The revive's limit is the level number up to this; the kinds' counts decide how many come.
    static constexpr int kMaxLimit = 5;

    // --- set by the scene ---
    std::vector<ReviveUnits> reviveUnits;
    Ref<SceneObject> mainBuildPointPlayer;
    Ref<SceneObject> mainBuildPointEnemy;
    Ref<SceneObject> targetMainBuild;
    Ref<WaveController> _waveController;
    Ref<PlayerController> _playerController;

    // --- run-time state ---
    Ref<BotController> spawnUnit;
    int limit = 0;

    // Returns how many units were revived.
    int SpawnReviveUnits();

    static void Reflect(Reflection<ReviveUnitsController>& r);
};

}  // namespace outpost
