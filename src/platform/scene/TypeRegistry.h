#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace outpost {

class Component;
class SceneObject;
struct LoadContext;

struct FieldInfo {
    std::string name;
    std::function<void(Component&, const nlohmann::json&, LoadContext&)> read;
};

struct MethodInfo {
    std::string name;
    size_t arity = 0;
    // For one-argument operations: the argument's type and a call that takes it at run time
    // (listeners of events that carry a value, such as the joystick's).
    const std::type_info* argType = nullptr;
    std::function<void(Component&, const void* arg)> callWithArg;
    // Turns constant arguments from a file into a ready call.
    std::function<std::function<void(Component&)>(const nlohmann::json& args, LoadContext&)> bind;
};

// What the engine knows of one component class: how to make it, its scene-set fields and
// its bindable operations, by their exact names.
struct TypeInfo {
    std::string name;
    std::function<std::unique_ptr<Component>()> create;
    std::function<bool(const Component&)> isInstance;
    std::vector<FieldInfo> fields;
    std::vector<MethodInfo> methods;
    // Its object's name keys saved progress, so it must be unique among objects of the kind.
    bool keysSavedState = false;

    const FieldInfo* FindField(const std::string& n) const;
    const MethodInfo* FindMethod(const std::string& n) const;
};

template <class T>
class Reflection;

// The types the scene files may name. One per world, filled at start-up by the engine and
// the game; there are no static registries.
class TypeRegistry {
public:
    template <class T>
    TypeInfo& Register(const std::string& name);

    const TypeInfo* Find(const std::string& name) const;
    const TypeInfo* Of(const Component& c) const;  // the registered type the component was made as
    Component* FindOn(const SceneObject& object, const std::string& typeName) const;
    size_t Count() const { return types_.size(); }

private:
    std::map<std::string, std::unique_ptr<TypeInfo>> types_;
};

}  // namespace outpost

#include "platform/scene/Reflection.h"

namespace outpost {
template <class T>
TypeInfo& TypeRegistry::Register(const std::string& name) {
    auto info = std::make_unique<TypeInfo>();
    info->name = name;
    info->create = [] { return std::unique_ptr<Component>(MakeComponent<T>()); };
    info->isInstance = [](const Component& c) { return dynamic_cast<const T*>(&c) != nullptr; };
    Reflection<T> r(*info);
    T::Reflect(r);
    TypeInfo& ref = *info;
    types_[name] = std::move(info);
    return ref;
}
}  // namespace outpost
