/*
 * Runs the player's mine as a repeating timed sequence: wait, spawn a batch of pieces, and go
 * again while there is room. A piece counts in currentResourceTemp from its spawn and in
 * currentResource once it lands, so the difference between the two is what is still in the air.
 * Capacity is checked against the first, the hero is paid from the second, and a handover lowers
 * both by the same amount. isStartMining keeps two cycles from overlapping. Saved values must be
 * loaded before the cycle length is computed from the rate.
 */
#include "buildings/MineController.h"

#include <algorithm>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "construction/ResourceController.h"
#include "hero/PlayerController.h"
#include "level/SaveKeys.h"
#include "level/SaveReadings.h"
#include "platform/app/World.h"
#include "platform/core/Scene.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "level/Saturating.h"

namespace outpost {

namespace {

void SetText(Text* label, const std::string& text) {
    if (label) label->text = text;
}

// Lets a spawn place or waypoint be left unset: SpawnPiece passes the mine's own position as the
// fallback.
Vec3 WorldPositionOr(const SceneObject* object, const Vec3& fallback) {
    return object ? object->transform.Position() : fallback;
}

}  // namespace

// --- start-up ----------------------------------------------------------------------------------

void MineController::OnEnable() {
    // On the first enable OnStart has not finished yet, so the work stops after this call. An
    // enemy mine stops here each time, because its OnStart returns before setting isInitialized_.
    InitializationBuild();
    if (!isInitialized_) return;
    // Shown again after its site was rebuilt. Hiding stopped the cycle with its flag still
    // set, and every piece that was on its way with it: those never arrive, so they no longer
    // count against the capacity, and production starts again as at start-up.
    int stillFlying = 0;
    for (const auto& f : flying_) {
        SceneObject* piece = f.Get();
        if (!piece) continue;
        const ResourceController* rc = piece->GetComponent<ResourceController>();
        if (rc && rc->IsOnRoute()) {
            ++stillFlying;
        } else {
            // Switched off as well as destroyed, because the clean-up below recognises dropped
            // pieces by ActiveSelf.
            piece->SetActive(false);
            scene().Destroy(piece);
        }
    }
    std::erase_if(flying_, [](const Ref<SceneObject>& f) { return !f || !f->ActiveSelf(); });
    std::erase_if(resources, [](const Ref<SceneObject>& r) { return !r; });
    // Both counters are rebuilt from the pieces that really exist. With 4 stacked and 3 listed as
    // flying, of which 1 is still on its route, they become 4 and 5; at capacity 10 that leaves
    // room for 5 more.
    currentResource = static_cast<int>(resources.size());
    currentResourceTemp = currentResource + stillFlying;
    isStartMining = false;
    StartSequence(StartMiningAfterDelay());
    UpdateText();
}

void MineController::OnStart() {
    if (!IsPlayer()) return;
    isStartMining = false;
    ResetStackSlot();
    if (auto* hero = scene().FindFirst<PlayerController>()) {
        _playerController = hero;
        hero->IsUnlockMine(true);
    }
    InitializationSavesMine();
    // May come before ComputeDelay: the sequence waits half a second before it starts the cycle
    // that reads delayMining.
    StartSequence(StartMiningAfterDelay());
    ComputeDelay();
    UpdateText();
    isInitialized_ = true;
}

// The four values are treated as one group: either the scene's are all written, or all four are
// taken from the save.
void MineController::InitializationSavesMine() {
    Prefs& prefs = world().prefs;
    if (!GroupStored(prefs, {keys::Capacity, keys::PerMinute, keys::LevelMine, keys::CostMineLeveling})) {
        UpdateSavesMine();
        return;
    }
    currentCapacityMine = ReadSentinel(prefs, keys::Capacity, currentCapacityMine);
    // A rate of 0 or below would make a cycle last forever.
    currentPerMinuteResource = ReadMineRate(prefs, currentPerMinuteResource);
    currentLevel = prefs.GetInt(keys::LevelMine);
    currentCost = prefs.GetInt(keys::CostMineLeveling);
}

void MineController::UpdateSavesMine() {
    Prefs& prefs = world().prefs;
    prefs.SetInt(keys::Capacity, currentCapacityMine);
    prefs.SetInt(keys::PerMinute, currentPerMinuteResource);
    prefs.SetInt(keys::LevelMine, currentLevel);
    prefs.SetInt(keys::CostMineLeveling, currentCost);
}

// Seconds per batch: at 30 a minute and 5 pieces a batch, 60 / 30 × 5 = 10. The division is done
// in float, so a rate such as 45 is not truncated. It must run again whenever the rate changes; a
// cycle already waiting keeps the wait it began with.
void MineController::ComputeDelay() {
    delayMining = 60.0f / static_cast<float>(currentPerMinuteResource) * static_cast<float>(countResourceMining);
}

// Back to the first slot of the bottom layer. The x start must match the value
// ChangePositionResource wraps to, or the first row would be out of line with the rest.
void MineController::ResetStackSlot() {
    currentPositionX = 0.3f;
    currentPositionY = 0;
    currentPositionZ = 0;
}

// --- production ----------------------------------------------------------------------------------

Sequence MineController::StartMiningAfterDelay() {
    co_await WaitForSeconds(0.5f);
    MiningResource();
}

void MineController::MiningResource() {
    if (!isStartMining) miningHandle = StartSequence(ProductionCycle());
}

// The 2 seconds taken off the wait are what a batch of five spends spawning at 0.4 seconds each.
// With delayMining at 10 it waits 8, spawns for 2, and so begins batches 10 seconds apart.
Sequence MineController::ProductionCycle() {
    isStartMining = true;
    co_await WaitForSeconds(delayMining - 2.0f);
    // Worked out after the wait, so a handover during it already counts. Pieces in the air hold
    // their places: at capacity 12 with 10 spawned, a batch of 5 is cut to 2.
    needMiningResource = std::min(countResourceMining, currentCapacityMine - currentResourceTemp);
    for (int i = 0; i < needMiningResource; ++i) {
        SpawnPiece();
        co_await WaitForSeconds(0.4f);
    }
    // Must be cleared before the call below, which does nothing while the flag is set. When the
    // mine is full the chain ends here, and GiveResource starts it again.
    isStartMining = false;
    if (currentResourceTemp < currentCapacityMine) MiningResource();
}

void MineController::SpawnPiece() {
    if (resourcePrefab.empty()) return;
    const int pick = world().random.Range(0, static_cast<int>(resourcePrefab.size()));
    const Template& look = resourcePrefab[static_cast<size_t>(pick)];
    if (!look) return;
    const Vec3 origin = transform().Position();
    SceneObject* piece =
        scene().Instantiate(look, WorldPositionOr(spawnResourcePlace.Get(), origin), Quat(1, 0, 0, 0), inventoryMine.Get());
    spawnResource = piece;
    if (!piece) return;
    // Counted only now that the piece exists; the early returns above leave the capacity unused.
    // The flying_ entry lets AddResource and a later OnEnable account for it.
    currentResourceTemp += 1;
    flying_.emplace_back(piece);
    if (auto* rc = piece->GetComponent<ResourceController>()) {
        // The piece gets its mine before it is sent off along the two waypoints.
        rc->SetMine(this);
        const SceneObject* first = positionMovementResource.size() > 0 ? positionMovementResource[0].Get() : nullptr;
        const SceneObject* second = positionMovementResource.size() > 1 ? positionMovementResource[1].Get() : nullptr;
        rc->GoToPoint(WorldPositionOr(first, origin), WorldPositionOr(second, origin));
    }
}

// Moves a piece from flying to stacked. currentResourceTemp stays as it is, since the piece was
// counted there at its spawn.
void MineController::AddResource(SceneObject* piece) {
    currentResource += 1;
    resources.emplace_back(piece);
    std::erase_if(flying_, [piece](const Ref<SceneObject>& f) { return !f || f.Get() == piece; });
    UpdateText();
    // Has to follow UpdateText, which writes the count into the same label. It goes by pieces
    // spawned, so at capacity 10 with 8 landed and 2 in the air it already reads "Full".
    if (currentResourceTemp >= currentCapacityMine) SetText(currentResourceText.Get(), "Full");
}

// Advances along x, then z, then up a layer. In float the tenth x adds up to just under 3.0, so a
// row holds ten pieces, not nine; z wraps on reaching 1.8, which gives six rows and 60 pieces a
// layer. Changing a step or limit can shift these counts through rounding.
void MineController::ChangePositionResource() {
    currentPositionX += 0.3f;
    if (currentPositionX >= 3.0f) {
        currentPositionZ += 0.3f;
        currentPositionX = 0.3f;
    }
    if (currentPositionZ >= 1.8f) {
        currentPositionZ = 0;
        currentPositionY += 0.19f;
    }
}

void MineController::GiveResource(PlayerController* hero) {
    if (currentResource <= 0 || !hero) return;
    // Fixed before the loop, which lowers currentResource as it goes. With 7 stacked and 3 in the
    // air, the hero gets 7 and the counters end at 0 and 3.
    const int n = currentResource;
    hero->GetResource(n);
    for (int i = 0; i < n; ++i) {
        currentResource -= 1;
        currentResourceTemp -= 1;
        if (!resources.empty()) {
            if (SceneObject* piece = resources.back().Get()) scene().Destroy(piece);
            resources.pop_back();
        }
    }
    UpdateText();
    // Comes after the counters drop, so a mine that had stopped when full has room again. If a
    // cycle is running this does nothing, and that cycle carries on by itself.
    MiningResource();
    ResetStackSlot();
}

// --- the window ----------------------------------------------------------------------------------

void MineController::StartLevelingMine() {
    PayUpgrade(currentCost, intervalCost, isClaimReward, "leveling_buildings", [this] { RewardLeveling(); });
}

void MineController::GrantConfirmedRewards() {
    PollReward(isClaimReward, [this] { RewardLeveling(); });
}

// Reached by both money and ad. The sums go through SaturatingAdd, as plain signed overflow is
// undefined in C++. ComputeDelay has to follow the new rate, and the save comes last so it stores
// the raised values.
void MineController::RewardLeveling() {
    isClaimReward = false;
    currentCapacityMine = SaturatingAdd(currentCapacityMine, intervalCapacity);
    currentPerMinuteResource = SaturatingAdd(currentPerMinuteResource, intervalPerMinuteResource);
    currentLevel = SaturatingAdd(currentLevel, 1);
    if (_playerController) _playerController->UpdateText();
    UpdateText();
    ComputeDelay();
    UpdateSavesMine();
}

void MineController::UpdateText() {
    SetText(currentResourceText.Get(), fmt::format("{0}/{1}", currentResource, currentCapacityMine));
    SetText(currentInformationCapacity.Get(), fmt::format("{0}", currentCapacityMine));
    SetText(currentInformationMining.Get(), fmt::format("{0}", currentPerMinuteResource));
    SetText(currentLevelText.Get(), fmt::format("Level {0}", currentLevel));
    UpdateButtonFace(currentCost, costText.Get(), textAD.Get(), textCoin.Get(), button.Get());
}

// delayMining is left out because it is derived from the rate and the batch size.
void MineController::Reflect(Reflection<MineController>& r) {
    r.Base<CompleteBuildingController>();
    r.Field("countResourceMining", &MineController::countResourceMining);
    r.Field("currentResourceText", &MineController::currentResourceText);
    r.Field("inventoryMine", &MineController::inventoryMine);
    r.Field("positionMovementResource", &MineController::positionMovementResource);
    r.Field("resourcePrefab", &MineController::resourcePrefab);
    r.Field("spawnResourcePlace", &MineController::spawnResourcePlace);
    r.Field("currentPerMinuteResource", &MineController::currentPerMinuteResource);
    r.Field("intervalPerMinuteResource", &MineController::intervalPerMinuteResource);
    r.Field("currentCost", &MineController::currentCost);
    r.Field("intervalCost", &MineController::intervalCost);
    r.Field("currentCapacityMine", &MineController::currentCapacityMine);
    r.Field("intervalCapacity", &MineController::intervalCapacity);
    r.Field("mineWindow", &MineController::mineWindow);
    r.Field("currentInformationCapacity", &MineController::currentInformationCapacity);
    r.Field("currentLevelText", &MineController::currentLevelText);
    r.Field("currentInformationMining", &MineController::currentInformationMining);
    r.Field("costText", &MineController::costText);
    r.Field("button", &MineController::button);
    r.Field("textAD", &MineController::textAD);
    r.Field("textCoin", &MineController::textCoin);
    r.Method("ChangeMineWindow", &MineController::ChangeMineWindow);
    r.Method("StartLevelingMine", &MineController::StartLevelingMine);
}

// currentResourceTemp minus currentResource gives the pieces in flight.
void MineController::DumpState(nlohmann::json& out) const {
    CompleteBuildingController::DumpState(out);
    out["mine"] = {{"currentResource", currentResource},
                   {"currentResourceTemp", currentResourceTemp},
                   {"currentCapacityMine", currentCapacityMine},
                   {"currentPerMinuteResource", currentPerMinuteResource},
                   {"currentLevel", currentLevel},
                   {"currentCost", currentCost},
                   {"isStartMining", isStartMining}};
}

}  // namespace outpost
