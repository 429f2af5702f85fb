/*
 * Finds registered component types by exact name, and through them their fields, methods and
 * instances on an object. Every lookup answers null for an unknown name instead of throwing, so
 * callers must test the result.
 */
#include "platform/scene/TypeRegistry.h"

#include "platform/core/Component.h"
#include "platform/core/SceneObject.h"

namespace outpost {

const FieldInfo* TypeInfo::FindField(const std::string& n) const {
    // Later entries win: a derived class may re-declare a field of its base.
    for (auto it = fields.rbegin(); it != fields.rend(); ++it)
        if (it->name == n) return &*it;
    return nullptr;
}

// Only the name is compared, not the arity; the last entry registered wins, as in FindField.
const MethodInfo* TypeInfo::FindMethod(const std::string& n) const {
    for (auto it = methods.rbegin(); it != methods.rend(); ++it)
        if (it->name == n) return &*it;
    return nullptr;
}

const TypeInfo* TypeRegistry::Find(const std::string& name) const {
    auto it = types_.find(name);
    return it == types_.end() ? nullptr : it->second.get();
}

const TypeInfo* TypeRegistry::Of(const Component& c) const { return Find(c.TypeName()); }

// Returns the first live match in component order; isInstance is a dynamic_cast, so a derived
// component answers to its base's name.
Component* TypeRegistry::FindOn(const SceneObject& object, const std::string& typeName) const {
    const TypeInfo* info = Find(typeName);
    if (!info) return nullptr;
    for (auto& c : object.Components())
        if (info->isInstance(*c) && !c->IsDestroyed()) return c.get();
    return nullptr;
}

}  // namespace outpost
