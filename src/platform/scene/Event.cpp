#include "platform/scene/Event.h"

#include "platform/core/Component.h"
#include "platform/core/World.h"

namespace outpost {

Component* detail::FindComponentByName(const SceneObject& target, const std::string& typeName) {
    return target.world().types.FindOn(target, typeName);
}

void Event::Invoke() const {
    // Copies: a listener may rebind this very event.
    const auto listeners_ = listeners;
    for (const Listener& l : listeners_) {
        SceneObject* target = l.target.Get();
        if (!target) continue;
        if (l.objectCall) {
            l.objectCall(*target);
            continue;
        }
        if (!l.call) continue;
        if (Component* c = target->world().types.FindOn(*target, l.component)) l.call(*c);
    }
    const auto callbacks = callbacks_;
    for (const auto& cb : callbacks) cb();
}

}  // namespace outpost
