/*
 * Holds the joystick's neutral point, value and opacity, and raises the value every frame. A press
 * sets a new neutral point through SetNeutralPosition, and OnPointerUp returns the stick there.
 * This class itself only ever sets the value to zero.
 */
#include "hero/DynamicJoysctick.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace outpost {

void DynamicJoysctick::OnEnable() {
    Initialization();
    SetOpacity(_initialOpacity);
}

void DynamicJoysctick::OnStart() { Initialization(); }

void DynamicJoysctick::Initialization() {
    Canvas* canvas = object().GetComponentInParent<Canvas>();
    _canvasRectTransform = canvas ? canvas->GetComponent<RectTransform>() : nullptr;
    _canvasGroup = GetComponent<CanvasGroup>();
    // The version without arguments only reads where the stick lies now; the one taking a position
    // starts a press and moves it.
    SetNeutralPosition();
    if (!TargetCamera)
        throw std::runtime_error((TypeName().empty() ? std::string("DynamicJoysctick") : TypeName()) +
                                 ": a target camera has to be set (TargetCamera)");
    ParentCanvasRenderMode = canvas ? canvas->renderMode : CanvasMode::ScreenSpace;
    _initialZPosition = transform().Position().z;
    // The opacity found now is the resting one that OnPointerUp restores, so this must run before
    // a press changes it.
    _initialOpacity = _canvasGroup ? _canvasGroup->alpha : 1.0f;
}

void DynamicJoysctick::SetNeutralPosition() {
    if (RectTransform* r = Rect()) _neutralPosition = r->anchoredPosition;
}

void DynamicJoysctick::SetNeutralPosition(const Vec2& position) {
    _neutralPosition = position;
    SetOpacity(PressedOpacity);
    _joystickValue = Vec2(0, 0);
    _newJoystickPosition = _neutralPosition;
    if (RectTransform* r = Rect()) r->anchoredPosition = _neutralPosition;
}

// Scales one axis to -1..1 and keeps the sign: with a MaxRange of 1.5, -0.75 gives -0.5 and 3
// gives 1. A range of zero gives zero instead of a division by zero.
float DynamicJoysctick::EvaluateInputValue(float value) const {
    const float t = MaxRange == 0 ? 0.0f : std::clamp(std::abs(value) / MaxRange, 0.0f, 1.0f);
    return t * (value < 0 ? -1.0f : 1.0f);
}

void DynamicJoysctick::OnFrame() {
    // Zero is raised as well, which is how listeners learn of a release. Only switching off both
    // axes silences the event.
    if (HorizontalAxisEnabled || VerticalAxisEnabled) JoystickValue.Invoke(_joystickValue);
}

void DynamicJoysctick::OnPointerUp() {
    // The stick goes back to the last neutral point, which after a press is the touched place, not
    // the laid-out one.
    _newJoystickPosition = _neutralPosition;
    if (RectTransform* r = Rect()) r->anchoredPosition = _neutralPosition;
    _joystickValue = Vec2(0, 0);
    SetOpacity(_initialOpacity);
}

void DynamicJoysctick::SetOpacity(float alpha) {
    if (CanvasGroup* g = _canvasGroup.Get()) g->alpha = alpha;
}

void DynamicJoysctick::Reflect(Reflection<DynamicJoysctick>& r) {
    r.Field("TargetCamera", &DynamicJoysctick::TargetCamera);
    r.Field("PressedOpacity", &DynamicJoysctick::PressedOpacity);
    r.Field("HorizontalAxisEnabled", &DynamicJoysctick::HorizontalAxisEnabled);
    r.Field("VerticalAxisEnabled", &DynamicJoysctick::VerticalAxisEnabled);
    r.Field("MaxRange", &DynamicJoysctick::MaxRange);
    r.Field("JoystickValue", &DynamicJoysctick::JoystickValue);
    r.Method("OnPointerUp", &DynamicJoysctick::OnPointerUp);
}

void DynamicJoysctick::DumpState(nlohmann::json& out) const {
    out["joystick"] = {{"value", {_joystickValue.x, _joystickValue.y}},
                       {"neutral", {_neutralPosition.x, _neutralPosition.y}}};
}

}  // namespace outpost
