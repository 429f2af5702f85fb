#include "platform/core/Sequence.h"

#include <algorithm>

#include "platform/core/Component.h"
#include "platform/core/Time.h"

namespace outpost {

void SequencePromise::Arm(WaitKind kind, double seconds, std::function<bool()> pred) {
    wait = kind;
    predicate = std::move(pred);
    const Time& t = scheduler->time();
    armedFrame = t.frameCount;
    armedPass = scheduler->Pass();
    wakeTime = t.time + seconds;
}

SequenceScheduler::~SequenceScheduler() {
    for (SequencePromise* p : active_)
        if (p) {
            if (p->owner) {
                auto& list = p->owner->sequences_;
                list.erase(std::remove(list.begin(), list.end(), p), list.end());
            }
            Sequence::Handle::from_promise(*p).destroy();
        }
}

SequenceHandle SequenceScheduler::Start(Component& owner, Sequence&& sequence) {
    Sequence::Handle h = sequence.Release();
    if (!h) return {};
    SequencePromise& p = h.promise();
    p.owner = &owner;
    p.scheduler = this;
    p.id = nextId_++;
    owner.sequences_.push_back(&p);
    p.slot = active_.size();
    active_.push_back(&p);
    ++count_;
    const SequenceHandle handle{p.id};
    Resume(p);  // runs at once up to its first wait
    return handle;
}

void SequenceScheduler::Resume(SequencePromise& p) {
    auto h = Sequence::Handle::from_promise(p);
    p.wait = WaitKind::None;
    p.running = true;
    try {
        h.resume();
    } catch (...) {
        p.running = false;
        Finish(p);
        throw;
    }
    p.running = false;
    if (p.stopped || h.done()) Finish(p);
}

void SequenceScheduler::Stop(SequencePromise& p) {
    if (p.stopped) return;
    p.stopped = true;
    // A sequence that stops itself (or its owner) is torn down once it has suspended.
    if (!p.running) Finish(p);
}

void SequenceScheduler::Finish(SequencePromise& p) {
    if (p.slot < active_.size() && active_[p.slot] == &p) {
        active_[p.slot] = nullptr;
        ++holes_;
        --count_;
    }
    if (p.owner) {
        auto& list = p.owner->sequences_;
        list.erase(std::remove(list.begin(), list.end(), &p), list.end());
    }
    Sequence::Handle::from_promise(p).destroy();
}

void SequenceScheduler::ResumeFrame() {
    const uint64_t frame = time_.frameCount;
    const size_t n = active_.size();  // sequences started during this pass wait for the next
    for (size_t i = 0; i < n; ++i) {
        SequencePromise* p = active_[i];
        if (!p || p->stopped || p->armedFrame >= frame) continue;
        bool ready = false;
        switch (p->wait) {
            case WaitKind::Seconds: ready = time_.time >= p->wakeTime; break;
            case WaitKind::NextFrame: ready = true; break;
            case WaitKind::Until: ready = p->predicate(); break;
            case WaitKind::While: ready = !p->predicate(); break;
            case WaitKind::EndOfFrame:
            case WaitKind::None: break;
        }
        // The predicate may have stopped this very sequence.
        if (ready && active_[i] == p && !p->stopped) Resume(*p);
    }
    Compact();
}

void SequenceScheduler::ResumeEndOfFrame() {
    ++pass_;
    const size_t n = active_.size();
    for (size_t i = 0; i < n; ++i) {
        SequencePromise* p = active_[i];
        if (!p || p->stopped || p->wait != WaitKind::EndOfFrame || p->armedPass >= pass_) continue;
        Resume(*p);
    }
    Compact();
}

void SequenceScheduler::Compact() {
    if (holes_ < 64 || holes_ * 4 < active_.size()) return;
    active_.erase(std::remove(active_.begin(), active_.end(), nullptr), active_.end());
    for (size_t i = 0; i < active_.size(); ++i) active_[i]->slot = i;
    holes_ = 0;
}

}  // namespace outpost
