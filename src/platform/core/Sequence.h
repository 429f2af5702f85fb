#pragma once

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <vector>

namespace outpost {

class Component;
class SequenceScheduler;

// A timed sequence is a C++20 coroutine owned by one component:
//
//     Sequence Turret::Reload() {
//         co_await WaitForSeconds(cooldown);
//         isReady = true;
//     }
//     handle = StartSequence(Reload());   // runs at once up to its first wait
//
// Waits in seconds use scaled time and freeze while the time scale is 0. A sequence may wait
// for a child sequence, which runs for the same owner and is stopped with it:
//
//     co_await Approach(target);          // resumes in the frame the child ends
//
// A Sequence does nothing until it is started or awaited, hence [[nodiscard]].
//
// Parameters are copied into the coroutine, but a parameter taken by reference (or a
// string_view, a span, a raw pointer) still names the caller's object, which is long gone when
// the sequence resumes after its first wait: take parameters by value, and Ref<T> for scene
// objects and components.
struct SequencePromise;
struct SequenceAwaiter;

class [[nodiscard]] Sequence {
public:
    using promise_type = SequencePromise;
    using Handle = std::coroutine_handle<SequencePromise>;

    explicit Sequence(Handle h) : handle_(h) {}
    Sequence(Sequence&& other) noexcept : handle_(other.handle_) { other.handle_ = {}; }
    Sequence& operator=(Sequence&&) = delete;
    Sequence(const Sequence&) = delete;
    ~Sequence() {
        if (handle_) handle_.destroy();
    }

    // Hands the coroutine over to the scheduler.
    Handle Release() {
        Handle h = handle_;
        handle_ = {};
        return h;
    }

    // `co_await Child()`: runs the child at once up to its first wait and resumes the caller
    // when it has ended.
    SequenceAwaiter operator co_await() &&;

private:
    Handle handle_;
};

enum class WaitKind : uint8_t { None, Seconds, NextFrame, EndOfFrame, Until, While, Child };

struct SequencePromise {
    WaitKind wait = WaitKind::None;
    double wakeTime = 0;
    uint64_t armedFrame = 0;
    uint64_t armedPass = 0;
    std::function<bool()> predicate;
    Component* owner = nullptr;
    SequenceScheduler* scheduler = nullptr;
    SequencePromise* parent = nullptr;  // the sequence awaiting this one
    SequencePromise* child = nullptr;   // the sequence this one awaits
    uint64_t id = 0;
    size_t slot = 0;  // index in the scheduler's list
    // Its body or its predicate is on the stack: a stop then only marks it, and the frame is
    // destroyed once control is back with the scheduler.
    bool running = false;
    bool stopped = false;

    Sequence get_return_object() { return Sequence(Sequence::Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { throw; }

    void Arm(WaitKind kind, double seconds, std::function<bool()> pred);
};

// A value naming one started sequence. It may outlive the sequence: stopping a finished or
// already stopped one does nothing.
struct SequenceHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool operator==(const SequenceHandle&) const = default;
};

// --- awaitables -----------------------------------------------------------------------

struct WaitForSeconds {
    float seconds;
    explicit WaitForSeconds(float s) : seconds(s) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) { h.promise().Arm(WaitKind::Seconds, seconds, nullptr); }
    void await_resume() const noexcept {}
};

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) { h.promise().Arm(WaitKind::NextFrame, 0, nullptr); }
    void await_resume() const noexcept {}
};

struct EndOfFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) { h.promise().Arm(WaitKind::EndOfFrame, 0, nullptr); }
    void await_resume() const noexcept {}
};

// Checked once a frame from the frame after the wait began; resumes when `pred` holds.
struct WaitUntil {
    std::function<bool()> pred;
    explicit WaitUntil(std::function<bool()> p) : pred(std::move(p)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) { h.promise().Arm(WaitKind::Until, 0, std::move(pred)); }
    void await_resume() const noexcept {}
};

// Resumes once `pred` no longer holds.
struct WaitWhile {
    std::function<bool()> pred;
    explicit WaitWhile(std::function<bool()> p) : pred(std::move(p)) {}
    bool await_ready() const noexcept { return false; }
    void await_suspend(Sequence::Handle h) { h.promise().Arm(WaitKind::While, 0, std::move(pred)); }
    void await_resume() const noexcept {}
};

struct SequenceAwaiter {
    Sequence child;
    bool await_ready() const noexcept { return false; }
    bool await_suspend(Sequence::Handle h);  // false: the child ended at once, go on
    void await_resume() const noexcept {}
};

inline SequenceAwaiter Sequence::operator co_await() && { return SequenceAwaiter{std::move(*this)}; }

struct Time;

// Runs the scene's sequences in the order they were started. Resumption happens in two
// places of the frame: after the per-frame hooks (seconds, next frame, conditions) and at
// the end of the frame.
class SequenceScheduler {
public:
    explicit SequenceScheduler(const Time& time) : time_(time) {}
    ~SequenceScheduler();
    SequenceScheduler(const SequenceScheduler&) = delete;
    SequenceScheduler& operator=(const SequenceScheduler&) = delete;

    SequenceHandle Start(Component& owner, Sequence&& sequence);
    void Stop(SequencePromise& promise);
    // Starts `child` for `parent`'s owner; false when it ended at once.
    bool StartChild(SequencePromise& parent, Sequence&& child);

    void ResumeFrame();
    void ResumeEndOfFrame();

    size_t ActiveCount() const { return count_; }
    const Time& time() const { return time_; }
    uint64_t Pass() const { return pass_; }

private:
    SequencePromise& Adopt(Component& owner, Sequence::Handle h);
    void Resume(SequencePromise& p);
    bool Ready(SequencePromise& p);
    void Finish(SequencePromise& p);
    void Compact();

    const Time& time_;
    std::vector<SequencePromise*> active_;
    uint64_t nextId_ = 1;
    uint64_t pass_ = 0;
    size_t count_ = 0;
    size_t holes_ = 0;
};

}  // namespace outpost
