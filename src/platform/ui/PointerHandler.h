#pragma once

#include "platform/core/MathTypes.h"

namespace outpost {

// What the UI tells an element about the pointer. Positions are screen pixels with the
// origin at the bottom-left corner (the camera's screen space); divide by the canvas scale
// factor for canvas units.
struct PointerData {
    Vec2 position{0, 0};
    Vec2 pressPosition{0, 0};  // where the pointer went down
    Vec2 delta{0, 0};          // since the previous event of this press
};

// A component that wants the pointer events of its UI element (the touch joystick, drag
// areas). Derive a component from it as well as from Component. The element that took the
// pointer-down receives the drags and the pointer-up of that press, wherever the pointer goes.
class PointerHandler {
public:
    virtual ~PointerHandler() = default;
    virtual void OnPointerDown(const PointerData&) {}
    virtual void OnDrag(const PointerData&) {}
    virtual void OnPointerUp(const PointerData&) {}
    // Pointer down and up on the same element.
    virtual void OnPointerClick(const PointerData&) {}
};

}  // namespace outpost
