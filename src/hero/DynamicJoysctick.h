#pragma once

#include "platform/core/Component.h"
#include "platform/core/MathTypes.h"
#include "platform/render/Camera.h"
#include "platform/scene/Event.h"
#include "platform/scene/Reflection.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/RectTransform.h"

namespace outpost {

// A dynamic on-screen joystick: the touch point becomes the neutral position and dragging
// away from it, up to `MaxRange` canvas units, gives a value in the unit disc, raised every
// frame through `JoystickValue`. Positions are canvas units, y up.
class DynamicJoysctick : public Component {
public:
    Ref<Camera> TargetCamera;
    float PressedOpacity = 0.5f;
    bool HorizontalAxisEnabled = true;
    bool VerticalAxisEnabled = true;
    float MaxRange = 1.5f;
    EventOf<Vec2> JoystickValue;

    CanvasMode ParentCanvasRenderMode = CanvasMode::ScreenSpace;
    Vec2 _neutralPosition{0, 0};
    Vec2 _joystickValue{0, 0};
    Ref<RectTransform> _canvasRectTransform;
    Vec2 _newTargetPosition{0, 0};
    Vec2 _newJoystickPosition{0, 0};
    float _initialZPosition = 0;
    Ref<CanvasGroup> _canvasGroup;
    float _initialOpacity = 1;

    void OnEnable() override;
    void OnStart() override;
    void OnFrame() override;

    virtual void Initialization();
    virtual void SetNeutralPosition();
    virtual void SetNeutralPosition(const Vec2& position);
    virtual void OnEndDrag() {}
    virtual float EvaluateInputValue(float value) const;
    // Release. Also called with no pointer at all when the game loses focus or pauses.
    virtual void OnPointerUp();

    static void Reflect(Reflection<DynamicJoysctick>& r);
    void DumpState(nlohmann::json& out) const override;

protected:
    RectTransform* Rect() const { return GetComponent<RectTransform>(); }
    void SetOpacity(float alpha);
};

}  // namespace outpost
