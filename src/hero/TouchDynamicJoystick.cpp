/*
 * Turns a pointer's position into a joystick value in canvas units, and reads the keyboard instead
 * while no pointer is held. A press sets the neutral point, and each drag is measured from it. The
 * base class's frame step runs last, after the keys have been read, so it works with this frame's
 * value.
 */
#include "hero/TouchDynamicJoystick.h"

#include <glm/geometric.hpp>

#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"
#include "platform/ui/KeyboardSteering.h"

namespace outpost {

void TouchDynamicJoystick::OnStart() {
    DynamicJoysctick::OnStart();
    if (RectTransform* r = Rect()) _initialPosition = Vec3(r->anchoredPosition, 0);
    if (JoystickKnobImage && JoystickBackImage) JoystickBackImage->object().SetActive(false);
}

Vec2 TouchDynamicJoystick::ToCanvas(const Vec2& screenPosition) const {
    // With no canvas, or a scale of zero or less, pixels pass through unchanged; at scale 2, pixel
    // 300 becomes 150.
    const float scale = canvas && canvas->scaleFactor > 0 ? canvas->scaleFactor : 1.0f;
    return screenPosition / scale;
}

void TouchDynamicJoystick::OnPointerDown(const Vec2& screenPosition) {
    held_ = true;
    // The touch takes the value over, so OnFrame must not zero it later on behalf of the keys.
    keysSteering_ = false;
    if (iconJoystick && iconJoystick->ActiveSelf()) iconJoystick->SetActive(false);
    if (JoystickBackImage) JoystickBackImage->object().SetActive(true);
    _newPosition = ToCanvas(screenPosition);
    if (JoystickBackImage) {
        JoystickBackImage->anchoredPosition = _newPosition;
        JoystickBackImage->object().SetActive(true);
    }
    SetNeutralPosition(_newPosition);
    if (KnobDynamic) KnobDynamic->SetActive(true);
}

void TouchDynamicJoystick::OnDrag(const Vec2& screenPosition) {
    SetOpacity(PressedOpacity);
    const Vec2 offset = ToCanvas(screenPosition) - _neutralPosition;
    const float length = glm::length(offset);
    // Shortens a long offset but keeps its direction: with MaxRange 50, (60, 80) has length 100
    // and becomes (30, 40).
    _newTargetPosition = length > MaxRange && length > 0 ? offset * (MaxRange / length) : offset;
    _joystickValue = Vec2(EvaluateInputValue(_newTargetPosition.x), EvaluateInputValue(_newTargetPosition.y));
    _newJoystickPosition = _neutralPosition + _newTargetPosition;
    if (RectTransform* r = Rect()) r->anchoredPosition = _newJoystickPosition;
}

void TouchDynamicJoystick::OnPointerUp() {
    held_ = false;
    if (KnobDynamic) KnobDynamic->SetActive(false);
    if (JoystickBackImage) JoystickBackImage->object().SetActive(false);
    DynamicJoysctick::OnPointerUp();
    if (RestorePosition)
        if (RectTransform* r = Rect()) r->anchoredPosition = Vec2(_initialPosition);
}

void TouchDynamicJoystick::OnFrame() {
    if (!held_) {
        const Vec2 keys = KeyboardSteering(scene().input);
        if (keys != Vec2(0, 0)) {
            _joystickValue = keys;
            keysSteering_ = true;
        } else if (keysSteering_) {
            // Zeroes only a value that the keys gave, once, on the first frame without them.
            _joystickValue = Vec2(0, 0);
            keysSteering_ = false;
        }
    }
    DynamicJoysctick::OnFrame();
}

void TouchDynamicJoystick::Reflect(Reflection<TouchDynamicJoystick>& r) {
    r.Base<DynamicJoysctick>();
    r.Field("JoystickKnobImage", &TouchDynamicJoystick::JoystickKnobImage);
    r.Field("JoystickBackImage", &TouchDynamicJoystick::JoystickBackImage);
    r.Field("canvas", &TouchDynamicJoystick::canvas);
    r.Field("RestorePosition", &TouchDynamicJoystick::RestorePosition);
    r.Field("iconJoystick", &TouchDynamicJoystick::iconJoystick);
    r.Field("KnobDynamic", &TouchDynamicJoystick::KnobDynamic);
}

}  // namespace outpost
