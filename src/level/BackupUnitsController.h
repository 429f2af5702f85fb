#pragma once

#include <vector>

#include "platform/core/Component.h"
#include "platform/scene/AssetRefs.h"
#include "platform/scene/FieldCodec.h"
#include "platform/scene/Reflection.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace outpost {

class BarracksController;
class BotController;
class PlayerController;
class PointsUnitsController;
class WaveController;

// One kind of backup unit in the call-for-backup window. Variant 0 is the regular unit,
// variant 1 the stronger one.
struct BackupUnits {
    std::vector<Template> unit;
    Ref<Image> imageIcon;
    std::vector<Sprite> spritesIcon;
    Ref<Text> countUnitText;
    std::vector<Ref<BarracksController>> barrack;
    int countUnit = 0;
    int randomUnit = 0;
};

template <>
struct FieldCodec<BackupUnits> {
    static void Read(const nlohmann::json& j, BackupUnits& out, LoadContext& ctx);
};

// The reinforcements called in for a rewarded advertisement while a wave timer runs out: the
// window offers a group drawn anew each time, and the units claimed join the wave from their
// own rally spots until the next win sends them away.
class BackupUnitsController : public Component {
public:
    // A draw never gives the stronger variant to more kinds than this before the last kind's
    // redraw.
    static constexpr int kMaxStrongerUnits = 2;

    // --- set by the scene ---
    std::vector<BackupUnits> backupUnits;
    Ref<PointsUnitsController> _pointsUnitsController;
    Ref<SceneObject> mainBuildPointPlayer;
    Ref<SceneObject> mainBuildPointEnemy;
    Ref<SceneObject> targetMainBuild;
    Ref<WaveController> _waveController;
    Ref<PlayerController> _playerController;
    std::vector<Ref<SceneObject>> camerasUpLayer;
    Ref<SceneObject> backupUnitsWindow;

    // --- run-time state ---
    int countADUnits = 0;
    int countUnit = 0;
    bool isClaimReward = false;
    bool isClaimInterReward = false;
    Ref<BotController> spawnUnit;
    std::vector<Ref<BotController>> backupUnitsList;

    void OnFrame() override;

    // Draws a new offer and fills the window; the overlay layers go while it is open.
    void UpdateText();
    void ClaimReward();
    void CloseWindow();
    // A win: every backup unit dies out of sight and leaves the registries by its death.
    void RemoveAllUnits();
    void RemoveUnit(BotController* unit);
    // The window went without an answer (its timer ended or stopped): nothing may be granted
    // for it any more, and the overlay layers come back.
    void WindowGone();

    static void Reflect(Reflection<BackupUnitsController>& r);
    void DumpState(nlohmann::json& out) const override;

private:
    // The variant of the next kind drawn: 1 for the stronger one.
    int IsADUnit();
    bool Chance();
    void SetIcon(BackupUnits& kind);
    void SpawnUnits();
    void CloseWithoutUnits();
    void ShowLayers(bool shown);
};

}  // namespace outpost
