#pragma once

#include "hero/DynamicJoysctick.h"
#include "platform/scene/AssetRefs.h"
#include "platform/ui/PointerHandler.h"

namespace outpost {

// The touch joystick of the hero: where the finger lands the background appears and becomes
// the neutral point; dragging moves the knob; lifting hides the background and zeroes the
// value. On desktop, W A S D and the arrow keys give the same value while no touch is held.
class TouchDynamicJoystick : public DynamicJoysctick, public PointerHandler {
public:
    Sprite JoystickKnobImage;
    Ref<RectTransform> JoystickBackImage;
    Ref<Canvas> canvas;
    bool RestorePosition = true;
    Ref<SceneObject> iconJoystick;
    Ref<SceneObject> KnobDynamic;

    Vec3 _initialPosition{0, 0, 0};
    Vec2 _newPosition{0, 0};
    Ref<CanvasGroup> _knobCanvasGroup;

    void OnStart() override;
    void OnFrame() override;
    void OnEndDrag() override {}
    void OnPointerUp() override;

    // Screen pixels, origin at the bottom-left corner.
    void OnPointerDown(const Vec2& screenPosition);
    void OnDrag(const Vec2& screenPosition);
    // From the UI's routing of touches and mouse presses that begin on the joystick.
    void OnPointerDown(const PointerData& pointer) override { OnPointerDown(pointer.position); }
    void OnDrag(const PointerData& pointer) override { OnDrag(pointer.position); }
    void OnPointerUp(const PointerData&) override { OnPointerUp(); }
    bool IsHeld() const { return held_; }

    static void Reflect(Reflection<TouchDynamicJoystick>& r);

private:
    Vec2 ToCanvas(const Vec2& screenPosition) const;
    bool held_ = false;
    bool keysSteering_ = false;
};

}  // namespace outpost
