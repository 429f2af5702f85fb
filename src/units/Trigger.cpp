/*
 * Filters physics contacts by component type and turns them into delayed events. A qualifying
 * contact cancels the pending sequence, then starts a new one only if isEntered would change. The
 * flag flips when the delay ends, not at contact.
 */
#include "units/Trigger.h"

#include <typeinfo>

#include <nlohmann/json.hpp>

#include "platform/app/World.h"
#include "platform/physics/Collider.h"

namespace outpost {

void Trigger::OnStart() {
    RememberFilter();
}

// Runs at start and before each check, so a replaced sample takes effect; without a sample the
// last filter stays.
void Trigger::RememberFilter() {
    Component* sample = triggerInstance.Get();
    if (!sample) return;
    filterType_ = world().types.Of(*sample);
    filterTypeId_ = &typeid(*sample);
}

bool Trigger::Qualifies(const SceneObject& body) {
    RememberFilter();
    if (!filterTypeId_) return false;
    for (const auto& c : body.Components()) {
        const Component& component = *c;  // typeid of a plain reference: no call evaluated inside it
        if (component.IsDestroyed()) continue;
        // Without registered type info, only the exact type matches, not derived ones.
        if (filterType_ ? filterType_->isInstance(component) : typeid(component) == *filterTypeId_) return true;
    }
    return false;
}

void Trigger::OnTriggerEnter(Collider& other) {
    if (!Qualifies(other.object())) return;
    StopAllSequences();
    if (!isEntered) StartSequence(DelayedEnter());
}

void Trigger::OnTriggerExit(Collider& other) {
    if (!Qualifies(other.object())) return;
    // With enterInvokeTime 2, leaving after 0.5 s cancels the entry; isEntered is still false, so
    // no exit starts either.
    StopAllSequences();
    if (isEntered) StartSequence(DelayedExit());
}

Sequence Trigger::DelayedEnter() {
    co_await WaitForSeconds(enterInvokeTime);
    // Set before the event, so listeners already read the new state.
    isEntered = true;
    onTriggerEnter.Invoke();
}

Sequence Trigger::DelayedExit() {
    co_await WaitForSeconds(exitInvokeTime);
    isEntered = false;
    onTriggerExit.Invoke();
}

void Trigger::Reflect(Reflection<Trigger>& r) {
    r.Field("onTriggerEnter", &Trigger::onTriggerEnter);
    r.Field("onTriggerExit", &Trigger::onTriggerExit);
    r.Field("triggerInstance", &Trigger::triggerInstance);
    r.Field("enterInvokeTime", &Trigger::enterInvokeTime);
    r.Field("exitInvokeTime", &Trigger::exitInvokeTime);
}

void Trigger::DumpState(nlohmann::json& out) const {
    out["trigger"] = {{"isEntered", isEntered}, {"pending", SequenceCount() > 0}};
}

}  // namespace outpost
