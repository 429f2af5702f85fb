/*
 * Trains units in a loop that restarts itself: SpawnSequence waits out the cooldown, takes a
 * template from ChooseUnit, has Spawn create the unit, and starts again while currentCountAllUnit
 * is below currentCapacity. When the loop has ended, DeathUnit and RewardLeveling set it going
 * again through SpawnUnit, which does nothing while isStartSpawn is set. A player barracks keeps
 * its two capacities and its price in saved values, while an enemy one looks its capacity up in a
 * table. A money purchase takes effect at once; an ad purchase only raises isClaimReward, and
 * GrantConfirmedRewards hands it out later.
 */
#include "buildings/BarracksController.h"

#include <algorithm>

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "hero/PlayerController.h"
#include "level/SaveKeys.h"
#include "level/SaveReadings.h"
#include "level/WaveController.h"
#include "monetisation/AppEvents.h"
#include "platform/app/World.h"
#include "platform/core/Scene.h"
#include "platform/scene/TemplateCache.h"
#include "platform/scene/TypeRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/Text.h"
#include "presentation/OffscreenMarker.h"
#include "units/BotController.h"
#include "units/PointsUnitsController.h"
#include "level/Saturating.h"

namespace outpost {

namespace {

// Takes null, so the optional scene references can be passed straight from Get() without a check
// at each call.
void SetShown(SceneObject* object, bool shown) {
    if (object) object->SetActive(shown);
}

// How the analytics dashboards know a unit template: its name, a blank and the type of its
// unit component in parentheses, "PlayerTankAD (BotController)".
std::string UnitTemplateText(const TypeRegistry& types, const Template& unit) {
    // An empty template gives an empty text, and returning here also keeps unit.data from being
    // read.
    if (!unit) return {};
    // This name stays when the template lists no component that turns out to be a BotController.
    std::string typeName = "BotController";
    const nlohmann::json& root = unit.data->root;
    if (auto list = root.find("components"); list != root.end() && list->is_array()) {
        for (const nlohmann::json& c : *list) {
            const auto type = c.find("type");
            if (type == c.end() || !type->is_string()) continue;
            const TypeInfo* info = types.Find(type->get<std::string>());
            if (!info) continue;
            // The template holds only type names, so a throwaway instance is created to let
            // dynamic_cast tell whether the type is BotController or derives from it. The first
            // match in the list wins.
            const std::unique_ptr<Component> sample = info->create();
            if (dynamic_cast<const BotController*>(sample.get())) {
                typeName = info->name;
                break;
            }
        }
    }
    return fmt::format("{0} ({1})", unit.Name(), typeName);
}

}  // namespace

// --- start-up ----------------------------------------------------------------------------------

void BarracksController::OnEnable() {
    // Health is restored and isDestroy cleared before training is set up. Both run on every
    // enabling, so a barracks that comes back starts with full health and resumes training if it
    // is short of units.
    InitializationBuild();
    InitializationBarrakcs();
}

void BarracksController::OnStart() {
    isStartSpawn = false;
    currentCountAllUnit = 0;
}

void BarracksController::InitializationBarrakcs() {
    // An enemy index outside the table gives capacity 0, and since 0 < 0 is false no training
    // starts below.
    if (!IsPlayer()) {
        currentCapacity = currentCapacityIndex >= 0 && currentCapacityIndex < static_cast<int>(capacityUnitEnemy.size())
                              ? capacityUnitEnemy[static_cast<size_t>(currentCapacityIndex)]
                              : 0;
    } else {
        Prefs& prefs = world().prefs;
        // This must be asked before InitializationSavesBarracks, which writes the missing keys:
        // asked afterwards, the group would already be stored and the end of the tutorial would be
        // missed.
        if (!BarracksGroupStored()) {
            // The first barracks in service ends the tutorial; the Hummer comes later, with the bombs.
            const bool tutorialEnded = prefs.HasKey(keys::TutorialEnd) && prefs.GetInt(keys::TutorialEnd) != 0;
            if (!tutorialEnded && _typeBarracks != TypeBarracks::Hummer) {
                prefs.SetInt(keys::TutorialEnd, 1);
                if (_offscreenMarker) _offscreenMarker->object().SetActive(false);
            }
        }
        // The saved values are loaded first, because both the texts and the total capacity are
        // worked out from them.
        InitializationSavesBarracks();
        UpdateText();
        currentCapacity = SaturatingAdd(currentCapacityUnitPlayer, currentCapacityUnitADPlayer);
        SetShown(waveWindow.Get(), true);
        if (_waveController) _waveController->StartTimerWave(false, 0.0f);
    }
    for (const auto& o : additiveObjects) SetShown(o.Get(), true);
    ShowCapacity();
    // The living units may already fill the capacity, for example 4 of 4. Then the timer picture
    // is shown full, the flag is cleared so that a later SpawnUnit can start, and a leftover
    // sequence is stopped.
    if (currentCountAllUnit < currentCapacity) {
        spawnHandle = StartSequence(SpawnSequence());
    } else {
        if (timerImager) timerImager->FillAmount(1.0f);
        isStartSpawn = false;
        StopSequence(spawnHandle);
    }
}

void BarracksController::InitializationSavesBarracks() {
    Prefs& prefs = world().prefs;
    // On the first run the values set by the scene are the starting ones, so they are written out
    // as they stand and nothing is read back.
    if (!BarracksGroupStored()) {
        UpdateSavesBarracks();
        return;
    }
    currentCapacityUnitPlayer =
        ReadSentinel(prefs, keys::BarracksCapacity(_typeBarracks), currentCapacityUnitPlayer);
    currentCapacityUnitADPlayer = prefs.GetInt(keys::BarracksCapacityAD(_typeBarracks));
    currentCost = prefs.GetInt(keys::BarracksCost(_typeBarracks));
}

bool BarracksController::BarracksGroupStored() const {
    return GroupStored(world().prefs, {keys::BarracksCapacity(_typeBarracks), keys::BarracksCapacityAD(_typeBarracks),
                                       keys::BarracksCost(_typeBarracks)});
}

// The three keys are written together, so a saved group holds capacities and a price that belong
// to the same purchase.
void BarracksController::UpdateSavesBarracks() {
    Prefs& prefs = world().prefs;
    prefs.SetInt(keys::BarracksCapacity(_typeBarracks), currentCapacityUnitPlayer);
    prefs.SetInt(keys::BarracksCapacityAD(_typeBarracks), currentCapacityUnitADPlayer);
    prefs.SetInt(keys::BarracksCost(_typeBarracks), currentCost);
}

void BarracksController::SetCapacity(int levelNumber) {
    // With an empty table, last would be -1 and std::clamp would get a lower bound above its upper
    // one, which is undefined behaviour. The capacity is left unchanged instead.
    if (capacityUnitEnemy.empty()) return;
    const int last = static_cast<int>(capacityUnitEnemy.size()) - 1;
    // Levels count from 1 and the table from 0. With three entries, level 2 reads index 1, level 5
    // stays at the last index 2, and level 0 is raised to index 0.
    currentCapacityIndex = std::clamp(levelNumber - 1, 0, last);
    // Only the number changes here and no training is started; a sequence already running compares
    // against the new capacity when it finishes its unit.
    currentCapacity = capacityUnitEnemy[static_cast<size_t>(currentCapacityIndex)];
    ShowCapacity();
}

void BarracksController::ShowCapacity() {
    if (countUnitsText) countUnitsText->text = fmt::format("{0}", currentCapacity);
}

void BarracksController::RefreshHero() {
    if (_playerController) _playerController->UpdateText();
}

// --- training ----------------------------------------------------------------------------------

void BarracksController::SpawnUnit() {
    // One unit is trained at a time, so a call during training is dropped. Nothing is lost by
    // that: the running sequence checks the capacity again at its end. The capacity itself is not
    // tested here, so callers call this after a place has come free or been added.
    if (isStartSpawn || !object().ActiveInHierarchy()) return;
    spawnHandle = StartSequence(SpawnSequence());
}

// A coroutine for one unit: it waits, creates, counts and then either starts its successor or
// clears isStartSpawn. The flag is what SpawnUnit looks at, so each way out of the sequence has to
// leave it right.
Sequence BarracksController::SpawnSequence() {
    timer = 0;
    isStartSpawn = true;
    if (timerImager) timerImager->FillAmount(0.0f);
    // The product is read every frame: the wave cycle's multiplier acts during the wait.
    while (timer <= cooldownSpawn * multiplierCooldown) {
        // The elapsed time is kept when the multiplier changes. With a cooldown of 4 and a
        // multiplier of 1, a timer of 2 fills half the picture; if the multiplier becomes 2, the
        // wait is 8 and the same timer fills a quarter.
        timer += scene().time.deltaTime;
        const float wait = multiplierCooldown * cooldownSpawn;
        // A cooldown or multiplier of zero would divide by zero, so the picture is then shown
        // full. The loop still runs at least once, because 0 <= 0 holds.
        if (timerImager) timerImager->FillAmount(wait > 0 ? timer / wait : 1.0f);
        co_await NextFrame();
    }
    bool isAD = false;
    // Only a unit that was made is counted: a count with nobody behind it would show in the
    // hero's army and keep the barracks short of its capacity for the rest of the level.
    if (const Template* prefab = ChooseUnit(isAD)) {
        Spawn(*prefab, isAD);
        if (IsPlayer() && _playerController) {
            _playerController->CurrentCountArmy(_playerController->CurrentCountArmy() + 1);
            RefreshHero();
        }
        // Counted for both sides, unlike the hero's army above, since this number is what the
        // capacity is compared with. If no unit could be made it stays as it was, and another full
        // cooldown passes before the next try.
        currentCountAllUnit += 1;
    }
    if (currentCountAllUnit < currentCapacity)
        spawnHandle = StartSequence(SpawnSequence());
    else
        isStartSpawn = false;
}

const Template* BarracksController::ChooseUnit(bool& isAD) const {
    // Regular places are filled before ad places. With capacities of 3 and 1 and three regular
    // units alive, the next is an ad unit; if a regular one falls during the cooldown, a regular
    // one is made instead, because the choice comes after the wait.
    isAD = false;
    const Template* chosen = nullptr;
    if (!IsPlayer() || currentCountRegularUnit < currentCapacityUnitPlayer) {
        chosen = &unitPrefab;
    } else if (currentCountADUnit < currentCapacityUnitADPlayer) {
        chosen = &unitPrefabAD;
        isAD = true;
    }
    // An unset template counts as no choice, so the caller needs just one null check. The pointer
    // leads to a member of this barracks and is not the caller's to free.
    return chosen && *chosen ? chosen : nullptr;
}

void BarracksController::Spawn(const Template& prefab, bool isAD) {
    PointsUnitsController* points = _pointsUnitsController.Get();
    // Without a spawn place the unit appears at the barracks itself, and without a rally
    // controller it gets no parent and no spot to walk to.
    const Vec3 position = unitSpawn ? unitSpawn->transform.Position() : transform().Position();
    SceneObject* copy =
        scene().Instantiate(prefab, position, Quat(1, 0, 0, 0), points ? &points->object() : nullptr);
    BotController* unit = copy ? copy->GetComponent<BotController>() : nullptr;
    spawnUnit = unit;
    if (unit) {
        // The unit gets its barracks and targets before it is given any order to move.
        unit->SetParametrs(this, mainBuildPointPlayer.Get(), mainBuildPointEnemy.Get(), targetMainBuild.Get(),
                           _waveController.Get());
        unit->SetIndividualParametrs(_typeBarracks, false, isAD, false, nullptr);
        if (points) {
            // MoveToPointBase takes no argument, so the spot has to be stored in the unit before
            // the call.
            unit->pointBase = points->GetPoint();
            unit->MoveToPointBase();
            points->AddUnit(unit);
        }
    }
    if (isAD)
        currentCountADUnit += 1;
    else
        currentCountRegularUnit += 1;
}

void BarracksController::DeathUnit(SceneObject* point, bool isBackupUnit, bool isADUnit) {
    // The hero's army loses the unit whether it was trained here or is a backup unit, so this
    // comes before the backup branch returns.
    if (IsPlayer() && _playerController) {
        _playerController->CurrentCountArmy(_playerController->CurrentCountArmy() - 1);
        RefreshHero();
    }
    // Backup units stand at their own rally controller and hold no place in this barracks, so its
    // counts stay untouched and no replacement is trained.
    if (isBackupUnit) {
        if (_pointsUnitsControllerBackUpUnits && point) _pointsUnitsControllerBackUpUnits->RemoveUnit(point);
        return;
    }
    if (_pointsUnitsController && point) _pointsUnitsController->RemoveUnit(point);
    // Lowered before SpawnUnit, so that whichever sequence is running sees the free place when it
    // compares the count with the capacity.
    currentCountAllUnit -= 1;
    SpawnUnit();
    // Before the new sequence chooses, which it does only after its cooldown.
    if (isADUnit)
        currentCountADUnit -= 1;
    else
        currentCountRegularUnit -= 1;
}

// --- purchases ---------------------------------------------------------------------------------

void BarracksController::IncreaseUnits() {
    if (currentCapacity >= maximumCapacityUnitsPlayer) return;
    // PayWithMoney raises currentCost before RewardLeveling saves it, so the price of the next
    // purchase is stored. With a cost of 100 and an interval of 50, the player pays 100 and 150 is
    // saved.
    if (PayWithMoney(currentCost, intervalCost)) RewardLeveling(false);
}

void BarracksController::IncreaseADUnits() {
    // Nothing is granted here. The claim is only raised, and the unit follows once the ad is
    // confirmed.
    if (currentCapacityUnitADPlayer < maximumCapacityUnitsADPlayer) RequestReward(isClaimReward, "unit_for_reward");
}

void BarracksController::GrantConfirmedRewards() {
    PollReward(isClaimReward, [this] {
        // The claim is dropped first, so that one ad cannot be granted again by a later poll.
        isClaimReward = false;
        RewardLeveling(true);
        AppEvents::UnitForReward(world(), UnitTemplateText(world().types, unitPrefabAD));
    });
}

void BarracksController::RewardLeveling(bool isADUnits) {
    if (isADUnits)
        currentCapacityUnitADPlayer = SaturatingAdd(currentCapacityUnitADPlayer, 1);
    else
        currentCapacityUnitPlayer = SaturatingAdd(currentCapacityUnitPlayer, intervalCapacity);
    // The total must be renewed before SpawnUnit and ShowCapacity, which work towards it or show
    // it. With 3 regular and 1 ad place and an interval of 2, a money purchase raises it from 4 to
    // 6.
    currentCapacity = SaturatingAdd(currentCapacityUnitPlayer, currentCapacityUnitADPlayer);
    SpawnUnit();
    RefreshHero();
    UpdateSavesBarracks();
    UpdateText();
    ShowCapacity();
}

void BarracksController::UpdateText() {
    if (capacityText)
        capacityText->text = fmt::format("Total Number: {0}", SaturatingAdd(currentCapacityUnitPlayer, currentCapacityUnitADPlayer));
    if (costText)
        costText->text =
            currentCapacityUnitPlayer < maximumCapacityUnitsPlayer ? fmt::format("{0}", currentCost) : "MAX";
    // With no ad unit left to buy, the label reads "MAX", moves to x = 0 at the height of the cost
    // text, and the ad icon is hidden. Without a cost text it keeps its own height.
    if (currentCapacityUnitADPlayer >= maximumCapacityUnitsADPlayer) {
        if (textUnitAD) {
            RectTransform* label = textUnitAD->GetComponent<RectTransform>();
            RectTransform* cost = costText ? costText->GetComponent<RectTransform>() : nullptr;
            if (label) label->AnchoredPosition(Vec2(0, cost ? cost->AnchoredPosition().y : label->AnchoredPosition().y));
            textUnitAD->text = "MAX";
        }
        SetShown(iconAD.Get(), false);
    }
}

void BarracksController::Reflect(Reflection<BarracksController>& r) {
    // The base registers the shared building fields and window methods. Run-time counters, the
    // timer and the reward claim are not registered, so only settings and button methods can be
    // reached by name.
    r.Base<CompleteBuildingController>();
    r.Field("_typeBarracks", &BarracksController::_typeBarracks);
    r.Field("unitPrefab", &BarracksController::unitPrefab);
    r.Field("unitPrefabAD", &BarracksController::unitPrefabAD);
    r.Field("unitSpawn", &BarracksController::unitSpawn);
    r.Field("_pointsUnitsController", &BarracksController::_pointsUnitsController);
    r.Field("_pointsUnitsControllerBackUpUnits", &BarracksController::_pointsUnitsControllerBackUpUnits);
    r.Field("mainBuildPointPlayer", &BarracksController::mainBuildPointPlayer);
    r.Field("mainBuildPointEnemy", &BarracksController::mainBuildPointEnemy);
    r.Field("targetMainBuild", &BarracksController::targetMainBuild);
    r.Field("cooldownSpawn", &BarracksController::cooldownSpawn);
    r.Field("multiplierCooldown", &BarracksController::multiplierCooldown);
    r.Field("capacityUnitEnemy", &BarracksController::capacityUnitEnemy);
    r.Field("maximumCapacityUnitsPlayer", &BarracksController::maximumCapacityUnitsPlayer);
    r.Field("maximumCapacityUnitsADPlayer", &BarracksController::maximumCapacityUnitsADPlayer);
    r.Field("currentCapacityUnitPlayer", &BarracksController::currentCapacityUnitPlayer);
    r.Field("currentCapacityUnitADPlayer", &BarracksController::currentCapacityUnitADPlayer);
    r.Field("intervalCapacity", &BarracksController::intervalCapacity);
    r.Field("currentCost", &BarracksController::currentCost);
    r.Field("intervalCost", &BarracksController::intervalCost);
    r.Field("countUnitsText", &BarracksController::countUnitsText);
    r.Field("barracksWindow", &BarracksController::barracksWindow);
    r.Field("waveWindow", &BarracksController::waveWindow);
    r.Field("iconAD", &BarracksController::iconAD);
    r.Field("costText", &BarracksController::costText);
    r.Field("textUnitAD", &BarracksController::textUnitAD);
    r.Field("capacityText", &BarracksController::capacityText);
    r.Field("timerImager", &BarracksController::timerImager);
    r.Method("ChangeBarracksWindow", &BarracksController::ChangeBarracksWindow);
    r.Method("IncreaseUnits", &BarracksController::IncreaseUnits);
    r.Method("IncreaseADUnits", &BarracksController::IncreaseADUnits);
    r.Method("RewardUnits", &BarracksController::RewardUnits);
}

void BarracksController::DumpState(nlohmann::json& out) const {
    // The base writes its own "building" entry, and the barracks' values go beside it under a
    // separate key.
    CompleteBuildingController::DumpState(out);
    out["barracks"] = {{"kind", EnumName(_typeBarracks)},
                       {"currentCountAllUnit", currentCountAllUnit},
                       {"currentCountRegularUnit", currentCountRegularUnit},
                       {"currentCountADUnit", currentCountADUnit},
                       {"currentCapacity", currentCapacity},
                       {"currentCapacityUnitPlayer", currentCapacityUnitPlayer},
                       {"currentCapacityUnitADPlayer", currentCapacityUnitADPlayer},
                       {"isStartSpawn", isStartSpawn}};
}

}  // namespace outpost
