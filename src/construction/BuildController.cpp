/*
 * Counts the pieces delivered to a site and swaps the site for its building, or its bomb, once the
 * count is full. Progress lives in two saved values keyed by the object's name: the piece count
 * and a state, 0 for not built yet, 1 for built, 2 for waiting to be rebuilt. OnEnable restores
 * the scene from them, GetResource moves the count forward, and a full count leads through
 * CompletionDelay to the building or straight to EnableBomb. A first completion also moves the
 * hero's guidance on and opens the tutorial, while a rebuild skips both.
 */
#include "construction/BuildController.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "buildings/BarracksController.h"
#include "buildings/TurretController.h"
#include "hero/MovementPlayer.h"
#include "hero/PlayerController.h"
#include "level/SaveKeys.h"
#include "level/SaveReadings.h"
#include "platform/core/Scene.h"
#include "platform/app/World.h"
#include "monetisation/AppEvents.h"
#include "presentation/FeedbackRules.h"
#include "presentation/OffscreenMarker.h"

namespace outpost {

// The state is read from the saves on each call, not cached, so a change made elsewhere, such as a
// bomb going off, is seen at once.
int BuildController::SiteState() const { return ReadSiteState(world().prefs, keys::SiteState(object().name)); }
void BuildController::SetSiteState(int state) { world().prefs.SetInt(keys::SiteState(object().name), state); }

void BuildController::ShowCounter() {
    if (currentResourceText)
        currentResourceText->text = std::to_string(currentResource) + "/" + std::to_string(neededResource);
}

void BuildController::OnEnable() {
    Prefs& prefs = world().prefs;
    const std::string name = object().name;
    if (!prefs.HasKey(keys::SiteState(name))) prefs.SetInt(keys::SiteState(name), 0);
    if (prefs.HasKey(keys::SiteResources(name)))
        currentResource = ReadCount(prefs, keys::SiteResources(name));
    else
        prefs.SetInt(keys::SiteResources(name), 0);
    // Looked up before the steps below, since AddToGuidance and CompleteBuildings both work
    // through these references.
    _playerController = scene().FindFirst<PlayerController>();
    _movementPlayer = scene().FindFirst<MovementPlayer>();
    if (isTutorialBomb && _playerController) isAddBomb = !AddToGuidance(this);
    for (const auto& o : additiveObjects)
        if (o) o->SetActive(true);
    // All pieces here but no building: the app closed during the completion delay. A rebuild
    // left that way would otherwise wait for pieces it can no longer take.
    if (currentResource >= neededResource && !isBomb) {
        // State 0 still owes the guidance step and the tutorial, so it takes the full completion;
        // state 2 just puts the building back. Both leave the state at 1, which the later read
        // picks up.
        const int stored = SiteState();
        if (stored == 0)
            CompleteBuildings();
        else if (stored == 2)
            EnableMainBuild();
    }
    ShowCounter();
    remainderResource = neededResource - currentResource;
    // Every part is reset first, then the stages already paid for are put in place below, so the
    // order of the two loops matters.
    for (auto& stage : constuction)
        for (auto& part : stage.parts)
            if (part) part->ResetStartPosition();
    const int state = SiteState();
    if (state == 1) {
        EnableMainBuild();
        return;
    }
    if (state == 0 || state == 2) {
        if (animationBuilding) animationBuilding->SetEnabled(true);
        // Clamped at both ends: a negative count would become a huge size_t, and a count may
        // exceed the number of stages. With 3 pieces saved and 5 stages, stages 0 to 2 are placed.
        const size_t built = std::min(constuction.size(), static_cast<size_t>(std::max(0, currentResource)));
        for (size_t i = 0; i < built; ++i)
            for (auto& part : constuction[i].parts)
                if (part) part->DefaultPosition();
    }
}

void BuildController::GetResource() {
    // The count before the increment is the index of the stage this piece raises: the third piece
    // finds 2 and moves the parts of stage 2. Pieces beyond the last stage still count but move
    // nothing.
    const int stage = currentResource;
    currentResource += 1;
    if (stage >= 0 && stage < static_cast<int>(constuction.size()))
        for (auto& part : constuction[static_cast<size_t>(stage)].parts)
            if (part) part->MoveToPoint();
    remainderResource = neededResource - currentResource;
    ShowCounter();
        if (currentResource >= neededResource) {
        if (isBomb) {
            EnableBomb();
        } else {
            // Only the piece that fills the site flashes it; extra pieces change nothing.
            if (stage + 1 == neededResource && completeEffect)
                scene().Instantiate(completeEffect, transform().Position() + completeEffect.Position(),
                                    completeEffect.Rotation());
            StartSequence(CompletionDelay());
        }
    }
    // Saved as soon as the piece is in, without waiting for the completion delay. That is how
    // OnEnable can recognise a full site whose delay was cut short.
    world().prefs.SetInt(keys::SiteResources(object().name), currentResource);
}

Sequence BuildController::CompletionDelay() {
    co_await WaitForSeconds(2.0f);
    // Read after the wait, so a second delay started by an extra piece finds state 1 and does
    // nothing.
    const int state = SiteState();
    if (state == 0)
        CompleteBuildings();
    else if (state == 2)
        EnableMainBuild();
}

void BuildController::CompleteBuildings() {
    SetSiteState(1);
    // A completed turret advances the guidance only when its site is part of the guided
    // sequence; every other building does.
    const bool turret = completeBuilding && completeBuilding->GetComponentInChildren<TurretController>(true);
    if (!turret || isTutorialTurret) ChangeMark();
    if (_playerController) _playerController->UpdateSaves();
    OpenTutorial();
    EnableMainBuild();
    PlayIfSoundEnabled(world().prefs, soundComplete.Get());
}

// Sites are compared by object name, not by pointer. False means already listed, or no hero or
// site to work with.
bool BuildController::AddToGuidance(BuildController* site) {
    PlayerController* hero = _playerController.Get();
    if (!hero || !site) return false;
    auto& sites = hero->BuildControllers();
    const std::string& name = site->object().name;
    const bool listed = std::any_of(sites.begin(), sites.end(), [&](const Ref<BuildController>& s) {
        return s && s->object().name == name;
    });
    if (!listed) sites.emplace_back(site);
    return !listed;
}

// The index moves on before the next site is looked up, and the bomb site is appended in between
// so that it can be that next site. With 4 sites and index 3, the index becomes 4 and the appended
// bomb site sits exactly there.
void BuildController::ChangeMark() {
    PlayerController* hero = _playerController.Get();
    if (!hero) return;
    hero->CurrentBuild(hero->CurrentBuild() + 1);
    // The Hummer factory leads on to the bomb site of the guided order. Listed once: a tutorial
    // bomb site shown before (the bombs of a later level) has added itself already, and a
    // second entry would hold the guidance on a bomb that is built.
    if (completeBuilding)
        if (const auto* barracks = completeBuilding->GetComponent<BarracksController>();
            barracks && barracks->GetTypeBarracks() == TypeBarracks::Hummer)
            AddToGuidance(tutorialBomb.Get());
    auto& sites = hero->BuildControllers();
    const int index = hero->CurrentBuild();
    if (index < static_cast<int>(sites.size()))
        if (BuildController* next = sites[static_cast<size_t>(index)].Get()) next->CounterReminder();
    hero->ChangeMark();
    world().prefs.SetInt(keys::CurrentBuild, hero->CurrentBuild());
}

// Movement stays blocked until something else allows it again, as
// BombController::CloseTutorialWindow does. For a bomb site the saved flag keeps EnableBomb from
// opening the tutorial a second time.
void BuildController::OpenTutorial() {
    if (isBomb) world().prefs.SetInt(keys::FirstOpenBomb, 1);
    if (_movementPlayer) _movementPlayer->IsCanMove(false);
    if (tutorialWindow) tutorialWindow->SetActive(true);
    if (cameraUpLayer) cameraUpLayer->SetActive(false);
    if (_offscreenMarker) _offscreenMarker->object().SetActive(false);
    AppEvents::Tutorial(world(), "open_new_buildings_" + (completeBuilding ? completeBuilding->name : std::string()));
}

// The shared last step of a first completion, a rebuild and a restored save. It touches neither
// guidance nor tutorial, so repeating it is harmless.
void BuildController::EnableMainBuild() {
    SetSiteState(1);
    if (nextConstruction) nextConstruction->SetActive(true);
    object().SetActive(false);
    if (completeBuilding) completeBuilding->SetActive(true);
}

// State and count must both be saved before the object is shown: OnEnable would otherwise read the
// old full count and bring the building straight back.
void BuildController::ResetSite() {
    SetSiteState(2);
    currentResource = 0;
    world().prefs.SetInt(keys::SiteResources(object().name), 0);
    // Shown again, the site reads its state and the empty count back and lays out its parts.
    object().SetActive(true);
}

void BuildController::EnableBomb() {
    // The state has to be tested before it becomes 1 below. A bomb being rebuilt is in state 2 and
    // does not advance the guidance again.
    if (isTutorialBomb && SiteState() == 0) ChangeMark();
    object().SetActive(false);
    if (completeBuilding) completeBuilding->SetActive(true);
    if (!world().prefs.HasKey(keys::FirstOpenBomb) || world().prefs.GetInt(keys::FirstOpenBomb) == 0) OpenTutorial();
    SetSiteState(1);
}

void BuildController::Reflect(Reflection<BuildController>& r) {
    r.KeysSavedState();
    r.Field("isTutorialBomb", &BuildController::isTutorialBomb);
    r.Field("isTutorialTurret", &BuildController::isTutorialTurret);
    r.Field("isBomb", &BuildController::isBomb);
    r.Field("constuction", &BuildController::constuction);
    r.Field("neededResource", &BuildController::neededResource);
    r.Field("currentResourceText", &BuildController::currentResourceText);
    r.Field("completeBuilding", &BuildController::completeBuilding);
    r.Field("nextConstruction", &BuildController::nextConstruction);
    r.Field("_offscreenMarker", &BuildController::_offscreenMarker);
    r.Field("additiveObjects", &BuildController::additiveObjects);
    r.Field("tutorialBomb", &BuildController::tutorialBomb);
    r.Field("animationBuilding", &BuildController::animationBuilding);
    r.Field("tutorialWindow", &BuildController::tutorialWindow);
    r.Field("cameraUpLayer", &BuildController::cameraUpLayer);
        r.Field("soundComplete", &BuildController::soundComplete);
    r.Field("completeEffect", &BuildController::completeEffect);
    r.Method("GetResource", &BuildController::GetResource);
}

// The remainder is listed beside the two counts because its setter lets other code change it, so
// it need not equal needed minus current.
void BuildController::DumpState(nlohmann::json& out) const {
    out["site"] = {{"currentResource", currentResource},
                   {"neededResource", neededResource},
                   {"remainderResource", remainderResource},
                   {"state", SiteState()}};
}

}  // namespace outpost
