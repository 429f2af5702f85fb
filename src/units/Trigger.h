#pragma once

#include "platform/core/Component.h"
#include "platform/scene/Event.h"
#include "platform/scene/Reflection.h"

namespace outpost {

struct TypeInfo;

// The scene-bound listeners of a relay's enter or exit.
using TriggerEvent = Event;

// Turns the entry and the exit of a body of one kind into two scene-bound events, each after
// its own delay. Every qualifying contact cancels what is pending before it decides, so a
// quick in-and-out raises nothing: that is the debounce. It does not count bodies.
class Trigger : public Component {
public:
    TriggerEvent onTriggerEnter;
    TriggerEvent onTriggerExit;
    // A sample: only its concrete type is used, as the filter for which bodies count.
    Ref<Component> triggerInstance;
    float enterInvokeTime = 0;
    float exitInvokeTime = 0;
    bool isEntered = false;

    bool IsEntered() const { return isEntered; }

    void OnStart() override;
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;

    // A body counts when its collider's object carries a component of the sample's type or
    // of a type derived from it.
    bool Qualifies(const SceneObject& body);

    static void Reflect(Reflection<Trigger>& r);
    void DumpState(nlohmann::json& out) const override;

private:
    Sequence DelayedEnter();
    Sequence DelayedExit();
    void RememberFilter();

    // The filter outlives the sample: a relay keeps working if the sample object goes.
    const TypeInfo* filterType_ = nullptr;
    const std::type_info* filterTypeId_ = nullptr;
};

}  // namespace outpost
