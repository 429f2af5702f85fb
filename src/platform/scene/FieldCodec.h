/*
 * Chooses at compile time how a field is read from JSON, by specialising one template on the
 * field's type. Reflection calls FieldCodec<F>::Read for each field and each bound argument;
 * simple types are read here, containers call the codec of their element type, and the rest pass
 * to the functions in the codec namespace. Bad input is raised through the LoadContext, whose path
 * the containers extend as they descend. References and event targets are filled only when
 * deferred work runs, so a value passed to Read must keep its address until then.
 */
#pragma once

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Component.h"
#include "platform/core/LayerMask.h"
#include "platform/core/MathTypes.h"
#include "platform/core/Ref.h"
#include "platform/scene/AssetRefs.h"
#include "platform/core/Enum.h"
#include "platform/scene/Event.h"
#include "platform/scene/LoadContext.h"

namespace outpost {

// How one field type is read from a scene file. Specialise for new field types.
template <class T, class = void>
struct FieldCodec {
    // The condition depends on T, so it fails only when a type without a codec is actually used; a
    // plain false could be rejected as soon as the template is parsed.
    static_assert(sizeof(T) == 0, "no FieldCodec for this field type");
};

namespace codec {
const char* KindOf(const nlohmann::json& j);
std::string Number(float v);  // as short as it reads: "1000", "0.5"
void ReadTemplate(const nlohmann::json& j, Template& out, LoadContext& ctx);
void ReadEvent(const nlohmann::json& j, Event& out, LoadContext& ctx);
// Reads listeners of an event that carries a value of `argType`; `bind` stores listener i.
struct ValueListener {
    std::string component, method;
    // The pointer must point to a value of exactly the type the operation takes, as ReadValueEvent
    // checks before it hands this over.
    std::function<void(Component&, const void*)> call;
};
void ReadValueEvent(const nlohmann::json& j, const std::type_info& argType, LoadContext& ctx,
                    std::function<void(size_t count)> resize,
                    std::function<void(size_t i, ValueListener, SceneObject*)> bind);
void ReadLayerMask(const nlohmann::json& j, LayerMask& out, LoadContext& ctx);
void ReadColor(const nlohmann::json& j, Color& out, LoadContext& ctx);
void ReadObjectRef(const nlohmann::json& j, LoadContext& ctx,
                   std::function<void(SceneObject*, const std::string& componentType, LoadContext&)> bind);
// Fails if the type name is not registered; otherwise asks that type's own test.
bool IsInstanceOf(const Component& c, const std::string& typeName, LoadContext& ctx);
}  // namespace codec

// Strict on purpose of type: 0, 1 and "true" are refused, not converted.
template <>
struct FieldCodec<bool> {
    static void Read(const nlohmann::json& j, bool& out, LoadContext& ctx) {
        if (!j.is_boolean()) ctx.Fail(std::string("expected true or false, found ") + codec::KindOf(j));
        out = j.get<bool>();
    }
};

// The type traits count bool as integral, so it is shut out here and keeps its own codec. A number
// written with a fraction or exponent, even 3.0, is a float to the JSON library and is refused.
template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
    static void Read(const nlohmann::json& j, T& out, LoadContext& ctx) {
        // Unsigned first: the JSON library counts an unsigned number as an integer too, and
        // one beyond the signed range would read back negative.
        if (j.is_number_unsigned()) {
            const auto v = j.get<unsigned long long>();
            // Compared at full width before narrowing: 3000000000 in a 32-bit int field is above
            // 2147483647 and fails instead of wrapping.
            if (v > static_cast<unsigned long long>(std::numeric_limits<T>::max())) ctx.Fail(OutOfRange());
            out = static_cast<T>(v);
        } else if (j.is_number_integer()) {
            const auto v = j.get<long long>();
            // Negative numbers arrive here. For an unsigned field the minimum is 0, so -1 fails at
            // the first test. The upper bound is compared as unsigned, and only for positive v,
            // because a negative v would turn into a huge number.
            if (v < static_cast<long long>(std::numeric_limits<T>::min()) ||
                (v > 0 && static_cast<unsigned long long>(v) > std::numeric_limits<T>::max()))
                ctx.Fail(OutOfRange());
            out = static_cast<T>(v);
        } else {
            ctx.Fail(std::string("expected a whole number, found ") + codec::KindOf(j));
        }
    }
    static std::string OutOfRange() {
        return "whole number out of range (" + std::to_string(std::numeric_limits<T>::min()) + " to " +
               std::to_string(std::numeric_limits<T>::max()) + ")";
    }
};

template <class T>
struct FieldCodec<T, std::enable_if_t<std::is_floating_point_v<T>>> {
    static void Read(const nlohmann::json& j, T& out, LoadContext& ctx) {
        if (!j.is_number()) ctx.Fail(std::string("expected a number, found ") + codec::KindOf(j));
        out = j.get<T>();
        // JSON numbers are held as doubles, so one such as 1e39 is valid in the file yet becomes
        // infinite in a float field.
        if (!std::isfinite(out)) ctx.Fail("number is not finite");
    }
};

template <>
struct FieldCodec<std::string> {
    static void Read(const nlohmann::json& j, std::string& out, LoadContext& ctx) {
        if (!j.is_string()) ctx.Fail(std::string("expected a string, found ") + codec::KindOf(j));
        out = j.get<std::string>();
    }
};

// Writes N floats from `out` onwards. The vector codecs pass the address of x, so their members
// must lie side by side in x, y, z, w order. The list must have exactly N entries; none are filled
// in or dropped.
template <int N>
inline void ReadFloats(const nlohmann::json& j, float* out, LoadContext& ctx) {
    if (!j.is_array() || j.size() != N)
        ctx.Fail("expected an array of " + std::to_string(N) + " numbers, found " + codec::KindOf(j));
    for (int i = 0; i < N; ++i) {
        if (!j[i].is_number()) ctx.Fail("expected an array of " + std::to_string(N) + " numbers");
        out[i] = j[i].get<float>();
        if (!std::isfinite(out[i])) ctx.Fail("number is beyond the range of a float");
    }
}

// The farthest from the scene's origin, in metres, that a place or a size of the world may
// reach (the game's field is some 240 m across). Beyond it the physics and the navigation
// mesh lose their precision or cannot be built at all, so a file that goes further is refused.
inline constexpr float kMaxWorldCoordinate = 1000.0f;

// Fails unless every number of `v` (a number or a vector) is within [lo, hi].
template <class V>
void CheckWithin(const V& v, float lo, float hi, LoadContext& ctx) {
    // Views a single float or a vector as a run of n floats, so one loop serves both. A vector
    // type needs x as its first member and a static length().
    const float* f = nullptr;
    int n = 1;
    if constexpr (std::is_floating_point_v<V>) {
        f = &v;
    } else {
        f = &v.x;
        n = V::length();
    }
    // Written as "not inside" rather than "below or above", so that a NaN, for which every
    // comparison is false, fails as well. Both ends of the range are allowed.
    for (int i = 0; i < n; ++i)
        if (!(f[i] >= lo && f[i] <= hi))
            ctx.Fail("each number must be from " + codec::Number(lo) + " to " + codec::Number(hi));
}

template <>
struct FieldCodec<Vec2> {
    static void Read(const nlohmann::json& j, Vec2& out, LoadContext& ctx) { ReadFloats<2>(j, &out.x, ctx); }
};
template <>
struct FieldCodec<Vec3> {
    static void Read(const nlohmann::json& j, Vec3& out, LoadContext& ctx) { ReadFloats<3>(j, &out.x, ctx); }
};
template <>
struct FieldCodec<Vec4> {
    static void Read(const nlohmann::json& j, Vec4& out, LoadContext& ctx) { ReadFloats<4>(j, &out.x, ctx); }
};
// Rotations are written as Euler angles in degrees.
template <>
struct FieldCodec<Quat> {
    // The three angles go through a temporary, so `out` is written only after the whole list has
    // been accepted.
    static void Read(const nlohmann::json& j, Quat& out, LoadContext& ctx) {
        Vec3 e;
        ReadFloats<3>(j, &e.x, ctx);
        out = QuatFromEuler(e);
    }
};
template <>
struct FieldCodec<Color> {
    static void Read(const nlohmann::json& j, Color& out, LoadContext& ctx) { codec::ReadColor(j, out, ctx); }
};

// Enums are written by name, not by number, so a file does not depend on the numeric values. An
// unknown name fails with the list of accepted ones.
template <class E>
struct FieldCodec<E, std::enable_if_t<std::is_enum_v<E>>> {
    static void Read(const nlohmann::json& j, E& out, LoadContext& ctx) {
        static_assert(HasEnumTraits<E>::value, "declare the value names with OUTPOST_ENUM");
        if (!j.is_string()) ctx.Fail(std::string("expected a value name, found ") + codec::KindOf(j));
        auto v = EnumParse<E>(j.get<std::string>());
        if (!v) ctx.Fail("unknown value '" + j.get<std::string>() + "' (one of: " +
                         std::string(EnumTraits<E>::names) + ")");
        out = *v;
    }
};

template <>
struct FieldCodec<Ref<SceneObject>> {
    static void Read(const nlohmann::json& j, Ref<SceneObject>& out, LoadContext& ctx) {
        // The lambda holds the address of `out` and usually runs long after Read has returned.
        codec::ReadObjectRef(j, ctx, [&out](SceneObject* o, const std::string&, LoadContext&) { out = o; });
    }
};

// The file names an object, and the field receives a component on it. Without "component" in the
// file, the first component that is a C or derives from it is taken.
template <class C>
struct FieldCodec<Ref<C>, std::enable_if_t<std::is_base_of_v<Component, C>>> {
    static void Read(const nlohmann::json& j, Ref<C>& out, LoadContext& ctx) {
        codec::ReadObjectRef(j, ctx, [&out](SceneObject* o, const std::string& type, LoadContext& c) {
            // Only an explicit null gets here without an object, since ReadObjectRef fails on a
            // path that leads nowhere.
            if (!o) {
                out = nullptr;
                return;
            }
            C* found = nullptr;
            for (auto& comp : o->Components()) {
                auto* t = dynamic_cast<C*>(comp.get());
                // A named type narrows the choice but does not replace the cast: with two
                // components deriving from C on the object, the name selects the second, while a
                // component of the named type that is not a C is passed over.
                if (t && (type.empty() || codec::IsInstanceOf(*comp, type, c))) {
                    found = t;
                    break;
                }
            }
            if (!found)
                c.Fail("object '" + o->Path() + "' has no component of the referenced type" +
                       (type.empty() ? std::string() : " '" + type + "'"));
            out = found;
        });
    }
};

template <class T>
struct FieldCodec<std::vector<T>> {
    static void Read(const nlohmann::json& j, std::vector<T>& out, LoadContext& ctx) {
        if (!j.is_array()) ctx.Fail(std::string("expected a list, found ") + codec::KindOf(j));
        out.clear();
        // Sized before any element is read, because reference elements keep their own address for
        // the deferred step. Growing the list one by one would move them and leave those addresses
        // dangling.
        out.resize(j.size());
        for (size_t i = 0; i < j.size(); ++i) {
            // Adds the index to the path, so an error in the third element is reported at "[2]".
            // The scope restores the path at the end of each turn.
            PathScope scope(ctx, "[" + std::to_string(i) + "]");
            FieldCodec<T>::Read(j[i], out[i], ctx);
        }
    }
};

template <class V>
struct FieldCodec<std::map<std::string, V>> {
    static void Read(const nlohmann::json& j, std::map<std::string, V>& out, LoadContext& ctx) {
        if (!j.is_object()) ctx.Fail(std::string("expected an object of named values, found ") + codec::KindOf(j));
        out.clear();
        for (auto it = j.begin(); it != j.end(); ++it) {
            PathScope scope(ctx, "." + it.key());
            // Inserting further keys does not move existing entries of a std::map, so values with
            // deferred work keep valid addresses while the loop goes on.
            FieldCodec<V>::Read(*it, out[it.key()], ctx);
        }
    }
};

template <>
struct FieldCodec<Template> {
    static void Read(const nlohmann::json& j, Template& out, LoadContext& ctx) { codec::ReadTemplate(j, out, ctx); }
};
template <>
struct FieldCodec<Sprite> {
    static void Read(const nlohmann::json& j, Sprite& out, LoadContext& ctx) {
        // Null means no sprite: the name is cleared, so a default set by the component is removed
        // as well.
        if (j.is_null()) return void(out.name.clear());
        FieldCodec<std::string>::Read(j, out.name, ctx);
    }
};
template <>
struct FieldCodec<AudioClip> {
    static void Read(const nlohmann::json& j, AudioClip& out, LoadContext& ctx) {
        // As for sprites, null clears the name and the clip then tests false.
        if (j.is_null()) return void(out.name.clear());
        FieldCodec<std::string>::Read(j, out.name, ctx);
    }
};
template <>
struct FieldCodec<Event> {
    static void Read(const nlohmann::json& j, Event& out, LoadContext& ctx) { codec::ReadEvent(j, out, ctx); }
};
template <class T>
struct FieldCodec<EventOf<T>> {
    static void Read(const nlohmann::json& j, EventOf<T>& out, LoadContext& ctx) {
        // The callbacks copy this pointer rather than refer to the parameter, as the second one
        // runs after Read has ended.
        EventOf<T>* event = &out;
        // typeid(T) is what each operation's argument type is compared with. The first callback
        // replaces all earlier listeners with n blank ones, and the second fills slot i.
        codec::ReadValueEvent(
            j, typeid(T), ctx, [event](size_t n) { event->listeners.assign(n, {}); },
            [event](size_t i, codec::ValueListener l, SceneObject* target) {
                // `resolved` stays empty here; Invoke fills it the first time it finds the
                // component.
                auto& dst = event->listeners[i];
                dst.component = std::move(l.component);
                dst.method = std::move(l.method);
                dst.call = std::move(l.call);
                dst.target = target;
            });
    }
};

template <>
struct FieldCodec<LayerMask> {
    static void Read(const nlohmann::json& j, LayerMask& out, LoadContext& ctx) { codec::ReadLayerMask(j, out, ctx); }
};

}  // namespace outpost
