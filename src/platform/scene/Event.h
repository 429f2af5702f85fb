#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/Ref.h"
#include "platform/core/Signal.h"

namespace outpost {

class Component;
class SceneObject;

namespace detail {
// The listener's component on `target`: the one found before while it still stands there,
// otherwise looked up by its type name (once, not on every call).
Component* ListenerComponent(const SceneObject& target, const std::string& typeName, Ref<Component>& cache);
}

// A list of listeners: public operations of components, bound in the scene with constant
// arguments (button clicks, trigger relays); code connects its own through the signal.
class Event : public Signal<> {
public:
    struct Listener {
        Ref<SceneObject> target;
        std::string component;
        std::string method;
        std::function<void(Component&)> call;  // bound arguments included
        // For "component": "SceneObject": an operation of the object itself (SetActive).
        std::function<void(SceneObject&)> objectCall;
        mutable Ref<Component> resolved;
    };

    std::vector<Listener> listeners;

    // Calls every scene-bound listener whose target still exists, in order, then the
    // connected ones; the targets' active state does not matter, as for any event of the scene.
    void Invoke() const;
    size_t Count() const { return listeners.size() + Signal::Count(); }
};

// An event that hands one value to its listeners (the joystick's steering vector). Bound
// operations take exactly that value's type; the scene gives no arguments.
template <class T>
class EventOf : public Signal<const T&> {
public:
    struct Listener {
        Ref<SceneObject> target;
        std::string component;
        std::string method;
        std::function<void(Component&, const void*)> call;
        Ref<Component> resolved;
    };
    std::vector<Listener> listeners;

    // Raised every frame by the joystick: walks the listeners by index (a listener may add
    // more) and keeps each one's component once found.
    void Invoke(const T& value) {
        for (size_t i = 0; i < listeners.size(); ++i) {
            Listener& l = listeners[i];
            SceneObject* target = l.target.Get();
            if (!target || !l.call) continue;
            const auto call = l.call;
            if (Component* c = detail::ListenerComponent(*target, l.component, l.resolved)) call(*c, &value);
        }
        this->Emit(value);
    }
    size_t Count() const { return listeners.size() + Signal<const T&>::Count(); }
};

}  // namespace outpost
