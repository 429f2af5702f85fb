#pragma once

#include "platform/core/Component.h"
#include "platform/scene/Reflection.h"

namespace outpost {

// A bar between `minValue` and `maxValue`, showing `value` (health bars, progress).
class Slider : public Component {
public:
    float minValue = 0;
    float maxValue = 1;
    float value = 0;
    bool wholeNumbers = false;
    Ref<SceneObject> fillRect;  // the part that grows with the value

    float Value() const { return value; }
    void Value(float v);
    float MaxValue() const { return maxValue; }
    void MaxValue(float v);
    float Normalized() const { return maxValue > minValue ? (value - minValue) / (maxValue - minValue) : 0; }

    static void Reflect(Reflection<Slider>& r);
    void DumpState(nlohmann::json& out) const override;
};

}  // namespace outpost
