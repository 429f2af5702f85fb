#pragma once

#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "platform/scene/FieldCodec.h"
#include "platform/scene/LoadContext.h"
#include "platform/scene/TypeRegistry.h"

namespace outpost {

// The reflection table of one component class:
//     static void Reflect(Reflection<MineController>& r) {
//         r.Base<CompleteBuildingController>();
//         r.Field("countResourceMining", &MineController::countResourceMining);
//         r.Method("ChangeMineWindow", &MineController::ChangeMineWindow);
//     }
template <class T>
class Reflection {
public:
    explicit Reflection(TypeInfo& info) : info_(info) {}

    // Takes in the fields and operations of a base class.
    template <class B>
    void Base() {
        static_assert(std::is_base_of_v<B, T>);
        // Shares the same TypeInfo, so the base's entries are added to the derived type's lists.
        Reflection<B> base(info_);
        B::Reflect(base);
    }

    template <class F>
    void Field(const char* name, F T::*member) {
        info_.fields.push_back({name, [member](Component& c, const nlohmann::json& j, LoadContext& ctx) {
                                    FieldCodec<F>::Read(j, static_cast<T&>(c).*member, ctx);
                                }});
    }

    // A number or vector field whose every number must be within [lo, hi]: sizes and places
    // of the world (kMaxWorldCoordinate), where a wild value would break the physics or the
    // navigation mesh rather than merely look wrong.
    template <class F>
    void Field(const char* name, F T::*member, float lo, float hi) {
        info_.fields.push_back({name, [member, lo, hi](Component& c, const nlohmann::json& j, LoadContext& ctx) {
                                    F& field = static_cast<T&>(c).*member;
                                    FieldCodec<F>::Read(j, field, ctx);
                                    CheckWithin(field, lo, hi, ctx);
                                }});
    }

    template <class R, class... A>
    void Method(const char* name, R (T::*method)(A...)) {
        MethodInfo m;
        m.name = name;
        m.arity = sizeof...(A);
        m.bind = [method, name = std::string(name)](const nlohmann::json& args,
                                                    LoadContext& ctx) -> std::function<void(Component&)> {
            // A lone value counts as one argument: 5 means the same as [5], and null means none.
            const size_t given = args.is_array() ? args.size() : (args.is_null() ? 0 : 1);
            if (given != sizeof...(A))
                ctx.Fail("operation '" + name + "' takes " + std::to_string(sizeof...(A)) + " argument(s), " +
                         std::to_string(given) + " given");
            // Shared, because copies of the returned function all call with this one set of
            // arguments.
            auto bound = std::make_shared<std::tuple<std::decay_t<A>...>>();
            ReadArgs(args, *bound, ctx, std::index_sequence_for<A...>{});
            return [method, bound](Component& c) {
                std::apply([&](auto&... a) { (static_cast<T&>(c).*method)(a...); }, *bound);
            };
        };
        // Only a one-parameter method can receive an event's value. Decay strips const and
        // reference, so a const std::string& parameter matches an event of std::string.
        if constexpr (sizeof...(A) == 1) {
            using Arg = std::decay_t<std::tuple_element_t<0, std::tuple<A...>>>;
            m.argType = &typeid(Arg);
            m.callWithArg = [method](Component& c, const void* arg) {
                (static_cast<T&>(c).*method)(*static_cast<const Arg*>(arg));
            };
        }
        info_.methods.push_back(std::move(m));
    }

    void KeysSavedState() { info_.keysSavedState = true; }

private:
    // The comma fold reads from left to right, so the first bad argument is the one reported.
    template <class Tuple, size_t... I>
    static void ReadArgs(const nlohmann::json& args, Tuple& t, LoadContext& ctx, std::index_sequence<I...>) {
        (FieldCodec<std::tuple_element_t<I, Tuple>>::Read(args.is_array() ? args[I] : args, std::get<I>(t), ctx),
         ...);
    }

    TypeInfo& info_;
};

}  // namespace outpost
