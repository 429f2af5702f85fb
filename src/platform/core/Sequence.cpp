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

bool SequenceAwaiter::await_suspend(Sequence::Handle h) {
    SequencePromise& p = h.promise();
    return p.scheduler->StartChild(p, std::move(child));
}

SequencePromise& SequenceScheduler::Adopt(Component& owner, Sequence::Handle h) {
    SequencePromise& p = h.promise();
    p.owner = &owner;
    p.scheduler = this;
    p.id = nextId_++;
    owner.sequences_.push_back(&p);
    p.slot = active_.size();
    active_.push_back(&p);
    ++count_;
    return p;
}

SequenceHandle SequenceScheduler::Start(Component& owner, Sequence&& sequence) {
    Sequence::Handle h = sequence.Release();
    if (!h) return {};
    SequencePromise& p = Adopt(owner, h);
    const SequenceHandle handle{p.id};
    Resume(p);  // runs at once up to its first wait
    return handle;
}

bool SequenceScheduler::StartChild(SequencePromise& parent, Sequence&& sequence) {
    Sequence::Handle h = sequence.Release();
    if (!h) return false;
    if (parent.stopped || !parent.owner) {
        // Stopped already: the parent is torn down as it suspends, and the child never runs.
        h.destroy();
        return true;
    }
    SequencePromise& c = Adopt(*parent.owner, h);
    c.parent = &parent;
    parent.child = &c;
    parent.wait = WaitKind::Child;
    Resume(c);
    return parent.child == &c;  // still waiting for it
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
    if (p.child) Stop(*p.child);
    // A sequence stopped from its own body or predicate (directly, or through its owner) is
    // torn down once control is back here.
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
    if (p.child) {
        p.child->parent = nullptr;  // stopped with us; it goes once it is back here
        p.child = nullptr;
    }
    SequencePromise* parent = p.parent;
    if (parent) parent->child = nullptr;
    Sequence::Handle::from_promise(p).destroy();
    // The parent goes on in the frame its child ended (unless it is the one that started the
    // child and the child ended at once: then it simply carries on).
    if (parent && !parent->stopped && !parent->running) Resume(*parent);
}

bool SequenceScheduler::Ready(SequencePromise& p) {
    switch (p.wait) {
        case WaitKind::Seconds: return time_.time >= p.wakeTime;
        case WaitKind::NextFrame: return true;
        case WaitKind::Until:
        case WaitKind::While: {
            // The predicate may stop this sequence or destroy its owner: the frame (and the
            // predicate itself) must outlive the call.
            p.running = true;
            bool holds = false;
            try {
                holds = p.predicate();
            } catch (...) {
                p.running = false;
                Finish(p);
                throw;
            }
            p.running = false;
            return p.wait == WaitKind::Until ? holds : !holds;
        }
        case WaitKind::EndOfFrame:
        case WaitKind::Child:
        case WaitKind::None: return false;
    }
    return false;
}

void SequenceScheduler::ResumeFrame() {
    const uint64_t frame = time_.frameCount;
    const size_t n = active_.size();  // sequences started during this pass wait for the next
    for (size_t i = 0; i < n; ++i) {
        SequencePromise* p = active_[i];
        if (!p || p->stopped || p->armedFrame >= frame) continue;
        const bool ready = Ready(*p);
        if (p->stopped)
            Finish(*p);  // stopped by its own predicate
        else if (ready)
            Resume(*p);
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
