#pragma once

#include <string>
#include <string_view>

namespace outpost {

// Text from outside (a script, a file) quoted in a message: at most `max` bytes of it, cut
// before a UTF-8 sequence rather than inside one, with the full length said after a cut, so
// a huge value cannot flood the terminal or a log.
inline std::string Excerpt(std::string_view text, size_t max = 80) {
    if (text.size() <= max) return std::string(text);
    size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text.substr(0, cut)) + "... (" + std::to_string(text.size()) + " bytes)";
}

}  // namespace outpost
