/*
 * Registers the five layout fields under their string names; the rectangle itself is worked out by
 * ChildRect in UiSystem.cpp.
 */
#include "platform/ui/RectTransform.h"

#include <nlohmann/json.hpp>

namespace outpost {

void RectTransform::Reflect(Reflection<RectTransform>& r) {
    r.Field("anchorMin", &RectTransform::anchorMin);
    r.Field("anchorMax", &RectTransform::anchorMax);
    r.Field("pivot", &RectTransform::pivot);
    r.Field("anchoredPosition", &RectTransform::anchoredPosition);
    r.Field("sizeDelta", &RectTransform::sizeDelta);
}

}  // namespace outpost
