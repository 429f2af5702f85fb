#pragma once

#include <vector>

#include "platform/core/Component.h"
#include "platform/scene/Reflection.h"

namespace outpost {

class BuildController;
class OffscreenMarker;
class PlayerController;

// One floor variant of the map: its ground pieces and its cylinders.
struct Floors {
    std::vector<Ref<SceneObject>> floors;
    std::vector<Ref<SceneObject>> cylinders;
};

template <>
struct FieldCodec<Floors> {
    static void Read(const nlohmann::json& j, Floors& out, LoadContext& ctx) {
        if (!j.is_object()) ctx.Fail("a floor variant is { \"floors\": [ ... ], \"cylinders\": [ ... ] }");
        for (auto it = j.begin(); it != j.end(); ++it)
            if (it.key() != "floors" && it.key() != "cylinders") ctx.Fail("unknown floor variant key '" + it.key() + "'");
        if (j.contains("floors")) {
            PathScope scope(ctx, ".floors");
            FieldCodec<std::vector<Ref<SceneObject>>>::Read(j["floors"], out.floors, ctx);
        }
        if (j.contains("cylinders")) {
            PathScope scope(ctx, ".cylinders");
            FieldCodec<std::vector<Ref<SceneObject>>>::Read(j["cylinders"], out.cylinders, ctx);
        }
    }
};

// The developer panel: buttons for testing. It is there only in a developer run (the
// --developer flag, or a build configured with OUTPOST_DEVELOPER_PANEL): otherwise its object
// hides itself as the scene starts, so no player ever sees it.
class CheatsController : public Component {
public:
    Ref<PlayerController> _playerController;
    Ref<OffscreenMarker> _offscreenMarker;
    std::vector<Ref<BuildController>> buildControllers;
    std::vector<Ref<SceneObject>> builds;
    std::vector<Floors> floors;
    int indexFloor = 0;

    void OnStart() override;

    // 100 money to the hero.
    void GetCoins();
    // The tutorial counts as done and every listed site as complete (the sites show their
    // buildings when next enabled); the listed buildings appear at once.
    void OpenAll();
    // The ad-mediation SDK's debugging screen.
    void OpenDebugger();
    // Shows floor variant `indexFloor` alone, then moves on to the next one (round).
    void ChangeFloor();

    static void Reflect(Reflection<CheatsController>& r);
};

}  // namespace outpost
