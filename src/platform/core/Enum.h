/*
 * Converts enumeration values to their names and back. OUTPOST_ENUM stores the same list twice, as
 * text and as an array of values, and both conversions pair the two by position, so the numeric
 * values may have gaps or start anywhere.
 */
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace outpost {

// Names of an enumeration's values, for scene files, saved keys and the dump.
// Declare once, next to the enumeration, at global scope:
//     enum class TypeBot { Enemy = 0, Player = 1 };
//     OUTPOST_ENUM(TypeBot, Enemy, Player)
template <class E>
struct EnumTraits;

template <class E, class = void>
struct HasEnumTraits : std::false_type {};
// Chosen only when EnumTraits is defined for E; otherwise the missing `values` removes this
// version and the false one applies.
template <class E>
struct HasEnumTraits<E, std::void_t<decltype(EnumTraits<E>::values)>> : std::true_type {};

namespace detail {
// Returns the trimmed item at index n as a view into the list, or an empty view past the end. For
// "Enemy, Player" and n = 1, the comma at 5 moves start to 6, and " Player" is trimmed to
// "Player".
inline std::string_view NthName(std::string_view list, size_t n) {
    size_t start = 0;
    for (size_t i = 0;; ++i) {
        size_t end = list.find(',', start);
        if (i == n) {
            std::string_view item = list.substr(start, end == std::string_view::npos ? list.npos : end - start);
            while (!item.empty() && (item.front() == ' ' || item.front() == '\n')) item.remove_prefix(1);
            while (!item.empty() && (item.back() == ' ' || item.back() == '\n')) item.remove_suffix(1);
            return item;
        }
        if (end == std::string_view::npos) return {};
        start = end + 1;
    }
}
}  // namespace detail

template <class E>
std::string EnumName(E value) {
    const auto& values = EnumTraits<E>::values;
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i] == value) return std::string(detail::NthName(EnumTraits<E>::names, i));
    // A value outside the declared list is written as its number, which EnumParse does not read
    // back.
    return std::to_string(static_cast<long long>(value));
}

// The match is exact, including case; an unknown name gives an empty optional.
template <class E>
std::optional<E> EnumParse(std::string_view name) {
    const auto& values = EnumTraits<E>::values;
    for (size_t i = 0; i < values.size(); ++i)
        if (detail::NthName(EnumTraits<E>::names, i) == name) return values[i];
    return std::nullopt;
}

}  // namespace outpost

// Entries must be bare enumerator names, because the text is used as the names and `using enum`
// resolves the same tokens as values.
#define OUTPOST_ENUM(E, ...)                                        \
    template <>                                                     \
    struct outpost::EnumTraits<E> {                                 \
        static constexpr std::string_view names = #__VA_ARGS__;     \
        static constexpr auto values = [] {                         \
            using enum E;                                           \
            return std::array{__VA_ARGS__};                         \
        }();                                                        \
    };
