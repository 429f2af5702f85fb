/*
 * Keeps a slider's value inside its range and reports it. Lowering the maximum from 10 to 4 takes
 * a value of 7 down to 4.
 */
#include "platform/ui/Slider.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace outpost {

void Slider::Value(float v) {
    // std::clamp needs ordered bounds, so a maximum below the minimum is replaced by minValue.
    v = std::clamp(v, minValue, std::max(minValue, maxValue));
    value = wholeNumbers ? static_cast<float>(static_cast<int>(v + 0.5f)) : v;
}

void Slider::MaxValue(float v) {
    maxValue = v;
    Value(value);
}

void Slider::Reflect(Reflection<Slider>& r) {
    r.Field("minValue", &Slider::minValue);
    r.Field("maxValue", &Slider::maxValue);
    r.Field("value", &Slider::value);
    r.Field("wholeNumbers", &Slider::wholeNumbers);
    r.Field("fillRect", &Slider::fillRect);
}

void Slider::DumpState(nlohmann::json& out) const { out["slider"] = {{"value", value}, {"max", maxValue}}; }

}  // namespace outpost
