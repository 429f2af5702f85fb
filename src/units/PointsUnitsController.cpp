/*
 * Hands out rally spots in two steps: a caller reads the top spot with GetPoint, then takes it
 * with AddUnit. While any spot is free, indexPoint is the index of the last entry, so each push or
 * erase moves it by one.
 */
#include "units/PointsUnitsController.h"

#include <nlohmann/json.hpp>

namespace outpost {

void PointsUnitsController::Fill() {
    for (const Ref<SceneObject>& point : allPoints) emptyPoints.push_back(point);
    indexPoint = static_cast<int>(emptyPoints.size()) - 1;
}

SceneObject* PointsUnitsController::GetPoint() {
    if (indexPoint < 0 || indexPoint >= static_cast<int>(emptyPoints.size())) return nullptr;
    currentPosition = emptyPoints[indexPoint];
    return currentPosition.Get();
}

void PointsUnitsController::AddUnit(BotController* /*bot*/) {
    // An empty group has nothing to hand out and nothing to refill from.
    if (indexPoint < 0) return;
    emptyPoints.erase(emptyPoints.begin() + indexPoint);
    --indexPoint;
    if (indexPoint < 0) Fill();
}

// With 3 spots all taken, the refill leaves 3 free, so a return makes 4 and one spot is listed
// twice.
void PointsUnitsController::RemoveUnit(SceneObject* point) {
    emptyPoints.emplace_back(point);
    ++indexPoint;
}

void PointsUnitsController::Reflect(Reflection<PointsUnitsController>& r) {
    r.Field("allPoints", &PointsUnitsController::allPoints);
}

void PointsUnitsController::DumpState(nlohmann::json& out) const {
    out["pointsUnits"] = {{"free", emptyPoints.size()}, {"indexPoint", indexPoint}};
}

}  // namespace outpost
