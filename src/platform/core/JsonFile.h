#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace outpost {

// The deepest nesting of lists and objects any JSON file we read may have. The game's own
// files stay below 20; the bound is what keeps a hostile file from driving the recursive
// walks (copies, the loader, the dump) off the end of the stack.
inline constexpr int kMaxJsonDepth = 100;

// A damaged file: not valid JSON, nesting deeper than allowed, or a configuration value out
// of its range. The message starts with the file's name; the app exits with 1 on it.
class JsonFileError : public std::runtime_error {
public:
    JsonFileError(const std::string& message, size_t byte, bool tooDeep = false)
        : std::runtime_error(message), byte(byte), tooDeep(tooDeep) {}
    size_t byte;   // where parsing stopped (0 when unknown)
    bool tooDeep;  // stopped at the depth limit rather than at bad text
};

// Parses JSON, with `//` and `/* */` comments unless `comments` is false. The depth is
// checked while parsing, before any value that deep exists, so no recursion ever sees an
// over-deep document.
nlohmann::json ParseJson(std::string_view text, const std::string& fileName, int maxDepth = kMaxJsonDepth,
                         bool comments = true);

}  // namespace outpost
