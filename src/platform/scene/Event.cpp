#include "platform/scene/Event.h"

#include "platform/core/AppContext.h"
#include "platform/core/Component.h"
#include "platform/core/Scene.h"
#include "platform/scene/TypeRegistry.h"

namespace outpost {

Component* detail::ListenerComponent(const SceneObject& target, const std::string& typeName, Ref<Component>& cache) {
    Component* c = cache.Get();
    if (c && &c->object() == &target && !c->IsDestroyed()) return c;
    c = target.scene().app().Get<TypeRegistry>().FindOn(target, typeName);
    cache = c;
    return c;
}

void Event::Invoke() const {
    // By index, calling a copy of each operation: a listener may add to or rebind this very
    // event while it runs.
    for (size_t i = 0; i < listeners.size(); ++i) {
        const Listener& l = listeners[i];
        SceneObject* target = l.target.Get();
        if (!target) continue;
        if (l.objectCall) {
            const auto call = l.objectCall;
            call(*target);
            continue;
        }
        if (!l.call) continue;
        const auto call = l.call;
        if (Component* c = detail::ListenerComponent(*target, l.component, l.resolved)) call(*c);
    }
    Emit();
}

}  // namespace outpost
