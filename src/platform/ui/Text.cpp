/*
 * Registers a text's fields under their string names and dumps the raw string, with any
 * "<sprite=N>" left as written.
 */
#include "platform/ui/Text.h"

#include <nlohmann/json.hpp>

namespace outpost {

void Text::Reflect(Reflection<Text>& r) {
    r.Field("text", &Text::text);
    r.Field("fontSize", &Text::fontSize);
    r.Field("color", &Text::color);
    r.Field("alignment", &Text::alignment);
    r.Field("spriteSet", &Text::spriteSet);
}

void Text::DumpState(nlohmann::json& out) const { out["text"] = text; }

}  // namespace outpost
