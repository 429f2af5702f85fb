/*
 * Backs a set of test buttons that act on the saved progress, the hero's coins and the visibility
 * of scene objects. The handlers are reached by name through Reflect, and references the scene
 * leaves unset are skipped. Only ChangeFloor carries state from one press to the next, in
 * indexFloor.
 */
#include "level/CheatsController.h"

#include "construction/BuildController.h"
#include "hero/PlayerController.h"
#include "level/SaveKeys.h"
#include "platform/app/World.h"
#include "presentation/OffscreenMarker.h"

namespace outpost {

void CheatsController::OnStart() {
    if (!world().options().developer) object().SetActive(false);
}

void CheatsController::GetCoins() {
    if (_playerController) _playerController->GetCoins(100);
}

void CheatsController::OpenAll() {
    Prefs& prefs = world().prefs;
    prefs.SetInt(keys::TutorialEnd, 1);
    prefs.SetInt(keys::CheatsActivate, 1);
    if (_offscreenMarker) _offscreenMarker->DeactivateMarker();
    // Only the store is written here; the site component itself is not called. The key is the
    // site's object name, the same one that readers of SiteState form.
    for (const Ref<BuildController>& site : buildControllers)
        if (site) prefs.SetInt(keys::SiteState(site->object().name), 1);
    for (const Ref<SceneObject>& building : builds)
        if (building) building->SetActive(true);
}

void CheatsController::OpenDebugger() {
    if (world().ads) world().ads->ShowMediationDebugger();
}

void CheatsController::ChangeFloor() {
    if (floors.empty()) return;
    auto show = [](const std::vector<Ref<SceneObject>>& objects, bool shown) {
        for (const Ref<SceneObject>& o : objects)
            if (o) o->SetActive(shown);
    };
    // Everything is hidden before the chosen variant is shown, so an object listed in two variants
    // still ends up visible when the chosen one holds it.
    for (const Floors& f : floors) show(f.floors, false);
    for (const Floors& f : floors) show(f.cylinders, false);
    // A variant number past the list (set by hand) starts the round again.
    if (indexFloor < 0 || indexFloor >= static_cast<int>(floors.size())) indexFloor = 0;
    show(floors[indexFloor].floors, true);
    show(floors[indexFloor].cylinders, true);
    // With three variants the index runs 0, 1, 2 and then 0 again.
    indexFloor = indexFloor + 1 < static_cast<int>(floors.size()) ? indexFloor + 1 : 0;
}

void CheatsController::Reflect(Reflection<CheatsController>& r) {
    r.Field("_playerController", &CheatsController::_playerController);
    r.Field("_offscreenMarker", &CheatsController::_offscreenMarker);
    r.Field("buildControllers", &CheatsController::buildControllers);
    r.Field("builds", &CheatsController::builds);
    r.Field("floors", &CheatsController::floors);
    r.Method("GetCoins", &CheatsController::GetCoins);
    r.Method("OpenAll", &CheatsController::OpenAll);
    r.Method("OpenDebugger", &CheatsController::OpenDebugger);
    r.Method("ChangeFloor", &CheatsController::ChangeFloor);
}

}  // namespace outpost
