#pragma once

#include <map>
#include <string>

#include "platform/core/Component.h"
#include "platform/scene/Reflection.h"

namespace outpost {

// Drives an object's animation from integer parameters ("StateUp", "State"): game code sets
// them, the animation system picks the clip of the matching state.
class Animator : public Component {
public:
    std::map<std::string, int> parameters;

    void SetInteger(const std::string& name, int value) { parameters[name] = value; }
    int GetInteger(const std::string& name) const {
        auto it = parameters.find(name);
        return it == parameters.end() ? 0 : it->second;
    }

    static void Reflect(Reflection<Animator>& r);
    void DumpState(nlohmann::json& out) const override;
};

}  // namespace outpost
