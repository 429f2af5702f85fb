#include "platform/animation/Animator.h"

#include <nlohmann/json.hpp>

namespace outpost {

void Animator::Reflect(Reflection<Animator>& r) { r.Field("parameters", &Animator::parameters); }

void Animator::DumpState(nlohmann::json& out) const {
    out["animator"] = {{"enabled", Enabled()}, {"parameters", parameters}};
}

}  // namespace outpost
