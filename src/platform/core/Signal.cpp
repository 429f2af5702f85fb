/*
 * Keeps a signal's listener list whole while its listeners are being called. Disconnecting clears
 * a flag at once, but the slot leaves the vector only when no emission is running, so the indices
 * and slot references an emission holds stay good.
 */
#include "platform/core/Signal.h"

#include <algorithm>

namespace outpost {

namespace detail {

void SignalSlots::Remove(const SignalSlot* slot) {
    if (emitting > 0) {
        // Disconnect has already cleared `connected`, so the slot is skipped from now on and only
        // its removal waits.
        stale = true;
        return;
    }
    auto it = std::find_if(slots.begin(), slots.end(), [slot](const auto& s) { return s.get() == slot; });
    if (it == slots.end()) return;
    // Out of the list before it dies: what its listener captured may disconnect others here.
    const std::shared_ptr<SignalSlot> doomed = std::move(*it);
    slots.erase(it);
}

void SignalSlots::Compact() {
    std::vector<std::shared_ptr<SignalSlot>> doomed;
    auto keep = std::stable_partition(slots.begin(), slots.end(), [](const auto& s) { return s->Live(); });
    std::move(keep, slots.end(), std::back_inserter(doomed));
    slots.erase(keep, slots.end());
    stale = false;
    sizeAfterCompact = slots.size();
    // `doomed` dies here, after the list is whole again.
}

void SignalSlots::CompactIfDue() {
    // With 8 or fewer slots left by the last sweep the next is due at 16; with 20 left, at 40.
    if (emitting == 0 && (stale || slots.size() >= 2 * std::max<size_t>(sizeAfterCompact, 8))) Compact();
}

void SignalSlots::DisconnectAll() {
    for (const auto& s : slots) s->connected = false;
    if (emitting > 0)
        stale = true;
    else
        Compact();
}

size_t SignalSlots::LiveCount() const {
    return static_cast<size_t>(std::count_if(slots.begin(), slots.end(), [](const auto& s) { return s->Live(); }));
}

}  // namespace detail

void Connection::Disconnect() {
    // The local shared pointers keep slot and list alive through Remove, and both handles are
    // emptied first, so a repeated call finds no slot and returns.
    const std::shared_ptr<detail::SignalSlot> slot = slot_.lock();
    slot_.reset();
    const std::shared_ptr<detail::SignalSlots> list = list_.lock();
    list_.reset();
    if (!slot) return;
    slot->connected = false;
    if (list) list->Remove(slot.get());
}

bool Connection::Connected() const {
    const std::shared_ptr<detail::SignalSlot> slot = slot_.lock();
    return slot && slot->Live();
}

}  // namespace outpost
