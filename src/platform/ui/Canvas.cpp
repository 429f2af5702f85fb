/*
 * Offers six canvas fields to reflection by name; scaleFactor, which the renderer keeps current,
 * is not among them and goes out only through the state dump.
 */
#include "platform/ui/Canvas.h"

#include <nlohmann/json.hpp>

namespace outpost {

void Canvas::Reflect(Reflection<Canvas>& r) {
    r.Field("renderMode", &Canvas::renderMode);
    r.Field("worldScale", &Canvas::worldScale);
    r.Field("sortingOrder", &Canvas::sortingOrder);
        r.Field("faceCamera", &Canvas::faceCamera);
    r.Field("keepClear", &Canvas::keepClear);
    r.Field("givesWay", &Canvas::givesWay);
}

void Canvas::DumpState(nlohmann::json& out) const { out["canvasScale"] = scaleFactor; }

}  // namespace outpost
