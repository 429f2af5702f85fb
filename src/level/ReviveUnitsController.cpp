/*
 * Creates the units a revive brings back, scattered around the hero, and enters them in the counts
 * of their barracks and of the hero's army. The kinds come from scene data through the codec and
 * Reflect, and WaveController calls SpawnReviveUnits when a revive is granted. Each unit gets its
 * bases, target and type before it is given a rally point.
 */
#include "level/ReviveUnitsController.h"

#include <algorithm>
#include <string>

#include "buildings/BarracksController.h"
#include "hero/PlayerController.h"
#include "level/SaveReadings.h"
#include "level/WaveController.h"
#include "platform/app/World.h"
#include "platform/core/Scene.h"
#include "units/BotController.h"
#include "units/PointsUnitsController.h"

namespace outpost {

void FieldCodec<ReviveUnits>::Read(const nlohmann::json& j, ReviveUnits& out, LoadContext& ctx) {
    if (!j.is_object()) ctx.Fail("a revive kind is { \"unit\": ..., \"barrack\": ..., ... }");
    // An unknown key is reported through Fail rather than ignored. A key left out keeps the
    // default from ReviveUnits, so a kind without countUnit has 0 and spawns nothing.
    for (auto it = j.begin(); it != j.end(); ++it) {
        PathScope scope(ctx, "." + it.key());
        const std::string& key = it.key();
        if (key == "unit")
            FieldCodec<Template>::Read(*it, out.unit, ctx);
        else if (key == "barrack")
            FieldCodec<Ref<BarracksController>>::Read(*it, out.barrack, ctx);
        else if (key == "pointsUnitsController")
            FieldCodec<Ref<PointsUnitsController>>::Read(*it, out.pointsUnitsController, ctx);
        else if (key == "typeBarrack")
            FieldCodec<TypeBarracks>::Read(*it, out.typeBarrack, ctx);
        else if (key == "countUnit")
            FieldCodec<int>::Read(*it, out.countUnit, ctx);
        else
            ctx.Fail("unknown revive kind key '" + key + "'");
    }
}

int ReviveUnitsController::SpawnReviveUnits() {
    // Level 3 gives a limit of 3 and level 9 gives 5. The number spawned below comes from
    // countUnit.
    limit = std::min(ReadLevelNumber(world().prefs), kMaxLimit);
    // Without a hero the units gather around this object instead.
    const Vec3 hero = _playerController ? _playerController->transform().Position() : transform().Position();
    int revived = 0;
    for (ReviveUnits& kind : reviveUnits) {
        if (!kind.unit) continue;
        BarracksController* barracks = kind.barrack.Get();
        PointsUnitsController* points = kind.pointsUnitsController.Get();
        int spawned = 0;
        for (int i = 0; i < kind.countUnit; ++i) {
            // Only x and z are scattered, so every unit starts at the height of the centre point.
            const float x = static_cast<float>(world().random.Range(-5, 5));
            const float z = static_cast<float>(world().random.Range(-5, 5));
            SceneObject* copy = scene().Instantiate(kind.unit, hero + Vec3(x, 0, z), Quat(1, 0, 0, 0),
                                                    points ? &points->object() : nullptr);
            BotController* unit = copy ? copy->GetComponent<BotController>() : nullptr;
            spawnUnit = unit;
            // A copy without a BotController is not counted, so spawned can end below countUnit.
            if (!unit) continue;
            unit->SetParametrs(barracks, mainBuildPointPlayer.Get(), mainBuildPointEnemy.Get(), targetMainBuild.Get(),
                               _waveController.Get());
            unit->SetIndividualParametrs(kind.typeBarrack, false, false, true, nullptr);
            // Without a points controller the unit gets no rally point from here.
            if (points) {
                unit->SetPointBase(points->GetPoint());
                points->AddUnit(unit);
            }
            ++spawned;
            // The regular count rises with each unit, while the count of all units is raised once
            // after the loop by the number that really came.
            if (barracks) barracks->CurrentCountRegularUnit(barracks->CurrentCountRegularUnit() + 1);
            if (PlayerController* player = _playerController.Get()) {
                player->CurrentCountArmy(player->CurrentCountArmy() + 1);
                player->UpdateText();
            }
        }
        // Only the units that came back: the whole regular counter would count the barracks'
        // own units twice and keep it short of its capacity for the rest of the level.
        if (barracks) barracks->CurrentCountAllUnit(barracks->CurrentCountAllUnit() + spawned);
        // Two kinds that bring 3 and 2 units return 5.
        revived += spawned;
    }
    return revived;
}

void ReviveUnitsController::Reflect(Reflection<ReviveUnitsController>& r) {
    r.Field("reviveUnits", &ReviveUnitsController::reviveUnits);
    r.Field("mainBuildPointPlayer", &ReviveUnitsController::mainBuildPointPlayer);
    r.Field("mainBuildPointEnemy", &ReviveUnitsController::mainBuildPointEnemy);
    r.Field("targetMainBuild", &ReviveUnitsController::targetMainBuild);
    r.Field("_waveController", &ReviveUnitsController::_waveController);
    r.Field("_playerController", &ReviveUnitsController::_playerController);
}

}  // namespace outpost
