/*
 * Registers an image's fields under their string names, and writes the fill as stored, plus the
 * sprite's name when one is set, into the state dump.
 */
#include "platform/ui/Image.h"

#include <nlohmann/json.hpp>

namespace outpost {

void Image::Reflect(Reflection<Image>& r) {
    r.Field("sprite", &Image::sprite);
    r.Field("color", &Image::color);
    r.Field("filled", &Image::filled);
    r.Field("fillMethod", &Image::fillMethod);
    r.Field("fillAmount", &Image::fillAmount);
    r.Field("raycastTarget", &Image::raycastTarget);
}

void Image::DumpState(nlohmann::json& out) const {
    out["fill"] = fillAmount;
    if (sprite) out["sprite"] = sprite.name;
}

}  // namespace outpost
