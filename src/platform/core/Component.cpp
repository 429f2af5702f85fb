#include "platform/core/Component.h"

#include <algorithm>

#include "platform/core/Scene.h"
#include "platform/core/SceneObject.h"

namespace outpost {

Component::~Component() {
    // Normally the scene has stopped them already; this covers components torn down by hand,
    // and a sequence still running that brought its own owner down (it finishes once it
    // suspends, owner-less).
    // One at a time: stopping a sequence also stops (and frees) the child it waits for.
    while (!sequences_.empty()) {
        SequencePromise* p = sequences_.back();
        sequences_.pop_back();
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
    Scene::HookScope scope(scene());
    if (value)
        scene().ActivateComponent(*this);
    else
        scene().DeactivateComponent(*this);
}

SequenceHandle Component::StartSequence(Sequence&& sequence) {
    // An inactive owner could never be resumed (its deactivation stopped everything); the
    // sequence is dropped unrun.
    if (destroyed_ || !object_ || object_->destroyPending_ || !Scene::InActiveBranch(*object_)) return {};
    Scene::HookScope scope(scene());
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
    // One at a time, from the list as it is now: stopping one frees others (the child it
    // waits for), and a running one stays listed, marked, until it suspends.
    for (;;) {
        auto it = std::find_if(sequences_.begin(), sequences_.end(), [](SequencePromise* p) { return !p->stopped; });
        if (it == sequences_.end()) break;
        (*it)->scheduler->Stop(**it);
    }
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
