#include "platform/core/Component.h"

#include <algorithm>

#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"

namespace outpost {

Component::~Component() {
    // Normally the scene has stopped them already; this covers components torn down by hand,
    // and a sequence still running that brought its own owner down (it finishes once it
    // suspends, owner-less).
    const std::vector<SequencePromise*> left = sequences_;
    sequences_.clear();
    for (SequencePromise* p : left) {
        p->owner = nullptr;
        p->scheduler->Stop(*p);
    }
}

Transform& Component::transform() const { return object_->transform; }
Scene& Component::scene() const { return object_->scene(); }
World& Component::world() const { return object_->world(); }

bool Component::IsActiveAndEnabled() const {
    return enabled_ && !destroyed_ && object_ && object_->ActiveInHierarchy();
}

void Component::SetEnabled(bool value) {
    if (enabled_ == value) return;
    enabled_ = value;
    if (!object_ || !object_->live_ || !object_->ActiveInHierarchy()) return;
    if (value)
        scene().ActivateComponent(*this);
    else
        scene().DeactivateComponent(*this);
}

SequenceHandle Component::StartSequence(Sequence&& sequence) {
    return scene().sequences.Start(*this, std::move(sequence));
}

void Component::StopSequence(SequenceHandle handle) {
    if (!handle) return;
    for (SequencePromise* p : sequences_)
        if (p->id == handle.id) {
            p->scheduler->Stop(*p);
            return;
        }
}

void Component::StopAllSequences() {
    // Copy: stopping edits the list (and a running sequence stays until it suspends).
    std::vector<SequencePromise*> all = sequences_;
    for (SequencePromise* p : all) p->scheduler->Stop(*p);
}

bool Component::IsRunning(SequenceHandle handle) const {
    return handle && std::any_of(sequences_.begin(), sequences_.end(),
                                 [&](SequencePromise* p) { return p->id == handle.id && !p->stopped; });
}

Sequence Component::InvokeAfter(std::function<void()> action, float seconds) {
    co_await WaitForSeconds(seconds);
    action();
}

SequenceHandle Component::Invoke(std::function<void()> action, float seconds) {
    return StartSequence(InvokeAfter(std::move(action), seconds));
}

}  // namespace outpost
