/*
 * Draws a random group of units for a window and puts it on the field once an advertisement's
 * reward is claimed. UpdateText draws each kind's variant and count and leaves them in the kind,
 * and SpawnUnits later reads them back, so the player gets what the window showed. ClaimReward and
 * CloseWindow only raise a flag and ask for an advertisement. OnFrame polls both flags and
 * finishes the offer, with units or without. The units spawned stay listed until RemoveUnit or
 * RemoveAllUnits takes them out.
 */
#include "level/BackupUnitsController.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "buildings/BarracksController.h"
#include "hero/PlayerController.h"
#include "level/WaveController.h"
#include "monetisation/AdsController.h"
#include "platform/app/World.h"
#include "platform/core/Scene.h"
#include "units/BotController.h"
#include "units/PointsUnitsController.h"

namespace outpost {

// Keys may come in any order, and a key left out keeps the value `out` already had; only the unit
// list must end up non-empty.
void FieldCodec<BackupUnits>::Read(const nlohmann::json& j, BackupUnits& out, LoadContext& ctx) {
    if (!j.is_object()) ctx.Fail("a backup kind is { \"unit\": [...], \"imageIcon\": ..., ... }");
    for (auto it = j.begin(); it != j.end(); ++it) {
        PathScope scope(ctx, "." + it.key());
        const std::string& key = it.key();
        if (key == "unit")
            FieldCodec<std::vector<Template>>::Read(*it, out.unit, ctx);
        else if (key == "imageIcon")
            FieldCodec<Ref<Image>>::Read(*it, out.imageIcon, ctx);
        else if (key == "spritesIcon")
            FieldCodec<std::vector<Sprite>>::Read(*it, out.spritesIcon, ctx);
        else if (key == "countUnitText")
            FieldCodec<Ref<Text>>::Read(*it, out.countUnitText, ctx);
        else if (key == "barrack")
            FieldCodec<std::vector<Ref<BarracksController>>>::Read(*it, out.barrack, ctx);
        else
            ctx.Fail("unknown backup kind key '" + key + "'");
    }
    // With no variant, the last kind's redraw in UpdateText would draw from the empty range 0 to
    // 0.
    if (out.unit.empty()) ctx.Fail("a backup kind needs at least one unit variant");
}

namespace {

void SetShown(const Ref<SceneObject>& object, bool shown) {
    if (SceneObject* o = object.Get()) o->SetActive(shown);
}

// A missing window counts as hidden, so OnFrame can still drop a claim when no window is set.
bool IsShown(const Ref<SceneObject>& object) {
    const SceneObject* o = object.Get();
    return o && o->ActiveSelf();
}

// Null when the index is outside the list. The unit, sprite and barracks lists of a kind may
// differ in length, so one index can be valid in one and not in another. The pointer goes into the
// list and lasts only while the list is unchanged.
template <class T>
const T* Variant(const std::vector<T>& list, int index) {
    return index >= 0 && index < static_cast<int>(list.size()) ? &list[static_cast<size_t>(index)] : nullptr;
}

}  // namespace

// The upper bound is excluded, as the index draw in UpdateText expects, so 51 to 99 pass: 49
// chances in 100.
bool BackupUnitsController::Chance() { return world().random.Range(0, 100) > 50; }

// `countUnit` here is the controller's own member, the position of the kind being drawn counted
// from 1, not a number of units. Below the limit, kind 1 gets one chance of the stronger variant
// and kind 2 gets two, about 74 in 100 together. From kind 3 on it is certain while the limit
// allows: after two regular draws, the third kind is the stronger one.
int BackupUnitsController::IsADUnit() {
    const int k = countUnit;
    const bool canStronger = countADUnits < kMaxStrongerUnits;
    bool stronger;
    if (Chance() && canStronger)
        stronger = true;
    else if (k == 1)
        stronger = false;
    else if (canStronger && Chance())
        stronger = true;
    else if (k == 2)
        stronger = false;
    else
        stronger = canStronger;
    // Counted here so that the next call sees how much of the limit is used.
    if (stronger) ++countADUnits;
    return stronger ? 1 : 0;
}

// Without a sprite for the drawn variant the icon keeps its previous picture.
void BackupUnitsController::SetIcon(BackupUnits& kind) {
    Image* icon = kind.imageIcon.Get();
    if (const Sprite* sprite = Variant(kind.spritesIcon, kind.randomUnit); icon && sprite) icon->sprite = *sprite;
}

void BackupUnitsController::UpdateText() {
    // Both counters must restart with each offer, or the limit used up by the last one would carry
    // over.
    countADUnits = 0;
    countUnit = 0;
    for (BackupUnits& kind : backupUnits) {
        ++countUnit;
        // A kind authored with one variant only has its regular unit to offer.
        kind.randomUnit = kind.unit.size() > 1 ? IsADUnit() : 0;
        SetIcon(kind);
    }
    if (!backupUnits.empty()) {
        BackupUnits& last = backupUnits.back();
        // This replaces the last kind's variant without touching `countADUnits`. If kinds 1 and 2
        // drew the stronger variant, a third and last kind was held to the regular one, yet may
        // become stronger here while the counter still says 2.
        last.randomUnit = world().random.Range(0, static_cast<int>(last.unit.size()));
        SetIcon(last);
    }
    ShowLayers(false);
    // One to four units of each kind, the upper bound being excluded.
    for (BackupUnits& kind : backupUnits) kind.countUnit = world().random.Range(1, 5);
    for (BackupUnits& kind : backupUnits)
        if (Text* text = kind.countUnitText.Get()) text->text = fmt::format("{0}", kind.countUnit);
}

// The window stays open here; SpawnUnits hides it when the reward comes. Raising one flag lowers
// the other, so the latest answer replaces an earlier one.
void BackupUnitsController::ClaimReward() {
    isClaimReward = true;
    isClaimInterReward = false;
    AdsController::ShowRewardAD(world(), "claim_backup_units", false);
}

void BackupUnitsController::CloseWindow() {
    isClaimReward = false;
    isClaimInterReward = true;
    AdsController::ShowInterstitial(world(), "not_claim_backup_units", false);
}

void BackupUnitsController::OnFrame() {
    World& w = world();
    // The reward is taken before the test below. SpawnUnits lowers the flag, and a reward that
    // arrives just as the advertisement ends is paid rather than dropped.
    if (AdsController::CheckClaimReward(w, isClaimReward)) SpawnUnits();
    // The window is gone and so is the advertisement, with no reward: nothing is owed, and no
    // later advertisement of another window may bring the offer.
    if (isClaimReward && !IsShown(backupUnitsWindow) && !AdsController::IsRewardUnderWay(w)) isClaimReward = false;
    if (AdsController::CheckClaimInterReward(w, isClaimInterReward)) CloseWithoutUnits();
}

void BackupUnitsController::SpawnUnits() {
    // Lowered first, so the next frame's poll cannot bring the same group again.
    isClaimReward = false;
    PointsUnitsController* points = _pointsUnitsController.Get();
    for (BackupUnits& kind : backupUnits) {
        const Template* prefab = Variant(kind.unit, kind.randomUnit);
        if (!prefab || !*prefab) continue;
        // The same index picks unit and barracks, so a stronger variant joins the barracks listed
        // for it. With no entry the unit gets a null barracks and the Soldier type.
        const Ref<BarracksController>* barracksRef = Variant(kind.barrack, kind.randomUnit);
        BarracksController* barracks = barracksRef ? barracksRef->Get() : nullptr;
        for (int i = 0; i < kind.countUnit; ++i) {
            SceneObject* point = points ? points->GetPoint() : nullptr;
            // Without a rally point the unit appears at this controller's own position.
            const Vec3 position = point ? point->transform.Position() : transform().Position();
            SceneObject* copy =
                scene().Instantiate(*prefab, position, Quat(1, 0, 0, 0), points ? &points->object() : nullptr);
            BotController* unit = copy ? copy->GetComponent<BotController>() : nullptr;
            spawnUnit = unit;
            if (!unit) continue;
            unit->SetParametrs(barracks, mainBuildPointPlayer.Get(), mainBuildPointEnemy.Get(), targetMainBuild.Get(),
                               _waveController.Get());
            unit->SetIndividualParametrs(barracks ? barracks->GetTypeBarracks() : TypeBarracks::Soldier, true, false,
                                         false, this);
            // The point is set before the unit is told to move to it.
            unit->pointBase = point;
            unit->MoveToPointBase();
            if (points) points->AddUnit(unit);
            backupUnitsList.emplace_back(unit);
            if (PlayerController* hero = _playerController.Get()) {
                // Raised once per unit, so a kind of three adds three to the hero's army.
                hero->CurrentCountArmy(hero->CurrentCountArmy() + 1);
                hero->UpdateText();
            }
        }
    }
    ShowLayers(true);
    SetShown(backupUnitsWindow, false);
}

void BackupUnitsController::CloseWithoutUnits() {
    isClaimInterReward = false;
    ShowLayers(true);
    SetShown(backupUnitsWindow, false);
}

void BackupUnitsController::WindowGone() {
    // An advertisement the player is watching for the offer still brings it when its reward
    // comes, after the timer that hid the window: a reward watched is never lost.
    if (!(isClaimReward && AdsController::IsRewardUnderWay(world()))) isClaimReward = false;
    isClaimInterReward = false;
    ShowLayers(true);
}

void BackupUnitsController::ShowLayers(bool shown) {
    for (const Ref<SceneObject>& layer : camerasUpLayer) SetShown(layer, shown);
}

void BackupUnitsController::RemoveAllUnits() {
    if (backupUnitsList.empty()) return;
    // The loop walks a copy because a dying unit may be taken out through RemoveUnit, which erases
    // from the member list and would invalidate the iteration.
    const std::vector<Ref<BotController>> units = backupUnitsList;
    for (const Ref<BotController>& ref : units) {
        BotController* unit = ref.Get();
        if (!unit) continue;
        unit->GetDamage(1000);
        // The unit may be gone once it has died; its object is there until the end of the frame.
        if (BotController* still = ref.Get()) still->transform().SetPosition(Vec3(-100000, 0, 0));
    }
    // Units destroyed before they could tell of their death leave no entry behind.
    std::erase_if(backupUnitsList, [](const Ref<BotController>& unit) { return !unit; });
}

// Dead references are purged along with the given unit; a unit not in the list changes nothing
// else.
void BackupUnitsController::RemoveUnit(BotController* unit) {
    std::erase_if(backupUnitsList, [unit](const Ref<BotController>& entry) { return !entry || entry.Get() == unit; });
}

void BackupUnitsController::Reflect(Reflection<BackupUnitsController>& r) {
    r.Field("backupUnits", &BackupUnitsController::backupUnits);
    r.Field("_pointsUnitsController", &BackupUnitsController::_pointsUnitsController);
    r.Field("mainBuildPointPlayer", &BackupUnitsController::mainBuildPointPlayer);
    r.Field("mainBuildPointEnemy", &BackupUnitsController::mainBuildPointEnemy);
    r.Field("targetMainBuild", &BackupUnitsController::targetMainBuild);
    r.Field("_waveController", &BackupUnitsController::_waveController);
    r.Field("_playerController", &BackupUnitsController::_playerController);
    r.Field("camerasUpLayer", &BackupUnitsController::camerasUpLayer);
    r.Field("backupUnitsWindow", &BackupUnitsController::backupUnitsWindow);
    r.Method("ClaimReward", &BackupUnitsController::ClaimReward);
    r.Method("CloseWindow", &BackupUnitsController::CloseWindow);
    r.Method("UpdateText", &BackupUnitsController::UpdateText);
}

void BackupUnitsController::DumpState(nlohmann::json& out) const {
    nlohmann::json kinds = nlohmann::json::array();
    for (const BackupUnits& kind : backupUnits)
        kinds.push_back({{"countUnit", kind.countUnit}, {"randomUnit", kind.randomUnit}});
    // The list size also counts units already destroyed whose entries have not been purged yet.
    out["backupUnitsController"] = {{"countADUnits", countADUnits}, {"isClaimReward", isClaimReward},
                                    {"isClaimInterReward", isClaimInterReward},
                                    {"backupUnitsList", backupUnitsList.size()}, {"backupUnits", kinds}};
}

}  // namespace outpost
