/*
 * Moves resources through the world with per-frame sequences. On being enabled, a deposit joins
 * the hero's list and a dropped piece starts flying to the hero, while an inventory piece waits
 * until FlyToBuild or GoToPoint is called. The flights to the hero and to a site end by destroying
 * the piece; the route to the mine ends with the piece kept in the mine's stack. References are
 * looked up again after every wait, because the target may have gone in the meantime.
 */
#include "construction/ResourceController.h"

#include <algorithm>

#include <glm/geometric.hpp>
#include <nlohmann/json.hpp>

#include "buildings/MineController.h"
#include "hero/PlayerController.h"
#include "platform/core/Scene.h"
#include "platform/app/World.h"

namespace outpost {

void ResourceController::OnEnable() {
    if (typeResource == TypeResource::InventoryResource) return;
    _playerController = scene().FindFirst<PlayerController>();
    if (typeResource == TypeResource::DropResourse) {
        _rigidbody = GetComponent<RigidBody>();
        StartSequence(FlyToPlayer());
    } else if (typeResource == TypeResource::FullResource && _playerController) {
        auto& list = _playerController->resources;
        // A deposit can be enabled more than once, so the search keeps it from being listed twice.
        if (std::find(list.begin(), list.end(), this) == list.end()) list.emplace_back(this);
    }
}

// Covers a share of the remaining way, not a fixed length: at rate 5 and a 0.02 s frame the share
// is 0.1, so 10 m shrinks to 9 m, then 8.1 m. The clamp makes a long frame land on the target
// instead of beyond it. As the steps keep shrinking, callers stop at a tolerance and need a
// positive rate.
Vec3 ResourceController::ApproachStep(const Vec3& from, const Vec3& to, float rate) const {
    return from + (to - from) * std::clamp(rate * scene().time.deltaTime, 0.0f, 1.0f);
}

void ResourceController::BrokeResource() {
    if (typeResource != TypeResource::FullResource) return;
    if (dropResource) dropResource->SetActive(true);
    object().SetActive(false);
}

Sequence ResourceController::FlyToPlayer() {
    // A broken deposit's root may be replaced by the respawner at once, taking its children
    // with it; a piece on its way to the hero leaves the deposit so no collected resource is lost.
    transform().SetParent(nullptr, true);
    Random& random = world().random;
    const Vec3 euler(static_cast<float>(random.Range(-45, 45)), static_cast<float>(random.Range(-45, 45)),
                     static_cast<float>(random.Range(-45, 45)));
    transform().SetRotation(QuatFromEuler(euler));
    co_await WaitForSeconds(delayToCollect);
    // The body tumbles under physics during the delay; from here on the sequence alone sets its
    // position.
    if (_rigidbody) _rigidbody->IsKinematic(true);
    for (;;) {
        PlayerController* hero = _playerController.Get();
        if (!hero) co_return;
        const Vec3 heroPosition = hero->transform().Position();
        // The flight aims 0.5 above the hero's position but the distance is taken to the position
        // itself, so the 1.0 limit must stay above 0.5 or the piece would hover without being
        // collected.
        if (glm::distance(transform().Position(), heroPosition) <= 1.0f) {
            // A fake piece makes the same flight and disappears the same way, but adds nothing to
            // the hero.
            if (!isFakeResource) hero->GetResource(countCollectResource);
            scene().Destroy(&object());
            co_return;
        }
        transform().SetPosition(ApproachStep(transform().Position(), heroPosition + Vec3(0, 0.5f, 0), speedResource));
        co_await NextFrame();
    }
}

void ResourceController::FlyToBuild(SceneObject* site) { StartSequence(FlyToSite(Ref<SceneObject>(site))); }

Sequence ResourceController::FlyToSite(Ref<SceneObject> site) {
    transform().SetParent(nullptr, true);
    co_await NextFrame();
    // A site that goes away ends the loop too, so the piece is destroyed either way and never
    // hangs in the air.
    while (site && glm::distance(transform().Position(), site->transform.Position()) > 0.1f) {
        transform().SetPosition(ApproachStep(transform().Position(), site->transform.Position(), speedResource));
        co_await NextFrame();
    }
    scene().Destroy(&object());
}

void ResourceController::SetMine(MineController* mine) { _mineController = mine; }

void ResourceController::GoToPoint(Vec3 firstPoint, Vec3 secondPoint) {
    routeHandle_ = StartSequence(RouteToMine(firstPoint, secondPoint));
}

// The points are taken by value because the sequence outlives the call that started it.
Sequence ResourceController::RouteToMine(Vec3 firstPoint, Vec3 secondPoint) {
    constexpr float kLegOneSpeed = 4.0f;  // metres a second, straight at the first point
    constexpr float kGlideRate = 5.0f;
    while (glm::distance(transform().Position(), firstPoint) > 0.1f) {
        const Vec3 here = transform().Position();
        const Vec3 toGo = firstPoint - here;
        const float length = glm::length(toGo);
        const float step = kLegOneSpeed * scene().time.deltaTime;
        // Constant speed: a 0.05 s frame gives a step of 0.2 m. A step that reaches the point
        // lands on it exactly, and the loop condition keeps the length above 0.1, so the division
        // never meets zero.
        transform().SetPosition(step >= length ? firstPoint : here + toGo * (step / length));
        co_await NextFrame();
    }
    while (glm::distance(transform().Position(), secondPoint) > 1.5f) {
        transform().SetPosition(ApproachStep(transform().Position(), secondPoint, kGlideRate));
        co_await NextFrame();
    }
    // The mine is needed only here, so SetMine must have been called before the second leg ends;
    // without a mine the piece stays where it is.
    MineController* mine = _mineController.Get();
    if (!mine) co_return;
    mine->AddResource(&object());
    // The slot is copied before ChangePositionResource runs, so this piece keeps its own target
    // whatever the mine does next.
    currentPosition = mine->GetCurrentPostion();
    mine->ChangePositionResource();
    // From here the distance is in local space, unlike the world positions of the two legs before.
    while (glm::distance(transform().localPosition, currentPosition) > 0.01f) {
        transform().localPosition = ApproachStep(transform().localPosition, currentPosition, kGlideRate);
        co_await NextFrame();
    }
}

void ResourceController::Reflect(Reflection<ResourceController>& r) {
    r.Field("typeResource", &ResourceController::typeResource);
    r.Field("dropResource", &ResourceController::dropResource);
    r.Field("mainPrefab", &ResourceController::mainPrefab);
    r.Field("speedResource", &ResourceController::speedResource);
    r.Field("delayToCollect", &ResourceController::delayToCollect);
    r.Field("isFakeResource", &ResourceController::isFakeResource);
    r.Field("countCollectResource", &ResourceController::countCollectResource);
    r.Method("BrokeResource", &ResourceController::BrokeResource);
}

void ResourceController::DumpState(nlohmann::json& out) const {
    out["resource"] = {{"type", EnumName(typeResource)}, {"fake", isFakeResource}};
}

}  // namespace outpost
