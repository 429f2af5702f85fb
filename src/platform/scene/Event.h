#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/core/Ref.h"

namespace outpost {

class Component;
class SceneObject;

// A list of listeners: public operations of components, bound in the scene with constant
// arguments (button clicks, trigger relays), plus callbacks added by code.
class Event {
public:
    struct Listener {
        Ref<SceneObject> target;
        std::string component;
        std::string method;
        std::function<void(Component&)> call;  // bound arguments included
    };

    std::vector<Listener> listeners;

    void AddListener(std::function<void()> callback) { callbacks_.push_back(std::move(callback)); }
    void RemoveAllListeners() { callbacks_.clear(); }
    // Calls every listener whose target still exists, in order; the targets' active state does
    // not matter, as for any event of the scene.
    void Invoke() const;
    size_t Count() const { return listeners.size() + callbacks_.size(); }

private:
    std::vector<std::function<void()>> callbacks_;
};

}  // namespace outpost
