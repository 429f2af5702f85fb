#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/core/Ref.h"

namespace outpost {

namespace detail {

// What a connection and its signal share about one listener, whatever its arguments.
struct SignalSlot {
    bool connected = true;
    bool hasOwner = false;
    std::weak_ptr<void> owner;  // the owner's life token

    bool Live() const { return connected && (!hasOwner || !owner.expired()); }
};

// The listeners of one signal, kept on the heap so that connections can reach them (weakly)
// and an emission can keep them alive while a listener destroys the signal's holder.
struct SignalSlots {
    std::vector<std::shared_ptr<SignalSlot>> slots;
    int emitting = 0;    // depth of emissions under way
    bool stale = false;  // some slot is no longer live and waits for the emissions to end
    size_t sizeAfterCompact = 0;

    void Remove(const SignalSlot* slot);
    // Drops every slot that is no longer live; only outside emissions, which walk by index.
    void Compact();
    // Before a connection: owners may have died unseen, so the list is swept whenever it
    // has doubled since the last sweep (connecting stays cheap on average).
    void CompactIfDue();
    void DisconnectAll();
    size_t LiveCount() const;
};

}  // namespace detail

// A handle on one listener of a Signal. Copies name the same listener; a handle may outlive
// its signal (disconnecting then does nothing).
class Connection {
public:
    Connection() = default;

    // The listener is never called again, even by an emission under way.
    void Disconnect();
    // Connected, not disconnected, its signal still exists and its owner (if any) lives.
    bool Connected() const;

private:
    template <class...>
    friend class Signal;
    Connection(std::weak_ptr<detail::SignalSlot> slot, std::weak_ptr<detail::SignalSlots> list)
        : slot_(std::move(slot)), list_(std::move(list)) {}

    std::weak_ptr<detail::SignalSlot> slot_;
    std::weak_ptr<detail::SignalSlots> list_;
};

// A connection that disconnects when it goes out of scope; held as a member, the listener
// ends with the object that holds it. Moving hands the listener over; assigning a new one
// disconnects the old.
class ScopedConnection {
public:
    ScopedConnection() = default;
    ScopedConnection(Connection c) : connection_(std::move(c)) {}
    ScopedConnection(ScopedConnection&& other) noexcept : connection_(std::exchange(other.connection_, {})) {}
    ScopedConnection& operator=(ScopedConnection&& other) noexcept {
        if (this != &other) {
            Connection old = std::exchange(connection_, std::exchange(other.connection_, {}));
            old.Disconnect();
        }
        return *this;
    }
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;
    ~ScopedConnection() { connection_.Disconnect(); }

    void Disconnect() { std::exchange(connection_, {}).Disconnect(); }
    bool Connected() const { return connection_.Connected(); }
    // Gives up the scope: the listener stays until disconnected by other means.
    Connection Release() { return std::exchange(connection_, {}); }

private:
    Connection connection_;
};

// The one way a listener hears something: listeners are called in the order they connected.
// A connection may name an owner; once the owner is destroyed it is never called again,
// whether or not anyone disconnected it.
//
// Emission is safe against what listeners do meanwhile: a listener may connect or disconnect
// listeners (itself included), destroy another listener's owner, emit again, or destroy the
// signal itself. A listener disconnected (or whose owner died) during an emission is not
// called afterwards in it; one connected during an emission is first called by the next;
// nobody is called twice by one emission.
template <class... Args>
class Signal {
    static_assert((!std::is_rvalue_reference_v<Args> && ...),
                  "every listener receives the same arguments: pass values or const references");

public:
    using Listener = std::function<void(Args...)>;

    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;
    Signal(Signal&& other) noexcept : list_(std::move(other.list_)) {}
    Signal& operator=(Signal&& other) noexcept {
        if (this != &other) {
            DisconnectAll();
            list_ = std::move(other.list_);
        }
        return *this;
    }
    ~Signal() { DisconnectAll(); }

    Connection Connect(Listener listener) { return Add(std::move(listener), nullptr); }

    // Ends by itself when `owner` is destroyed. An owner that is already gone gives a
    // connection that is never called.
    template <class T>
    Connection Connect(const Ref<T>& owner, Listener listener) {
        const T* target = owner.Get();
        if (!target) return {};
        std::weak_ptr<void> token = static_cast<const Trackable*>(target)->LifeToken();
        return Add(std::move(listener), &token);
    }

    void Emit(Args... args) const {
        if (!list_) return;
        // Our own hold on the list: a listener may destroy whatever holds this signal.
        const std::shared_ptr<detail::SignalSlots> list = list_;
        ++list->emitting;
        // By index up to the count at the start: later connections wait for the next
        // emission, and nothing is erased while any emission walks.
        const size_t count = list->slots.size();
        for (size_t i = 0; i < count; ++i) {
            // The slot itself stays put while any emission walks, even if a listener
            // disconnects it (or itself); connecting may move the vector, not the slots.
            const detail::SignalSlot& slot = *list->slots[i];
            if (!slot.Live()) {
                list->stale = true;
                continue;
            }
            static_cast<const Slot&>(slot).listener(args...);
        }
        if (--list->emitting == 0 && list->stale) list->Compact();
    }

    // Listeners that would be called now.
    size_t Count() const { return list_ ? list_->LiveCount() : 0; }
    void DisconnectAll() {
        if (list_) list_->DisconnectAll();
    }

private:
    struct Slot : detail::SignalSlot {
        Listener listener;
    };

    Connection Add(Listener listener, const std::weak_ptr<void>* owner) {
        if (!listener) return {};
        if (!list_) list_ = std::make_shared<detail::SignalSlots>();
        list_->CompactIfDue();
        auto slot = std::make_shared<Slot>();
        slot->listener = std::move(listener);
        if (owner) {
            slot->hasOwner = true;
            slot->owner = *owner;
        }
        list_->slots.push_back(slot);
        return Connection(slot, list_);
    }

    std::shared_ptr<detail::SignalSlots> list_;
};

}  // namespace outpost
