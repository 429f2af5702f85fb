#pragma once

#include <cstdint>
#include <vector>

#include "platform/draw2d/DrawList.h"

namespace outpost {

// A single-channel image of coverage, one byte per texel, `size` texels square: the glyph
// atlas that batches named kFontTexture sample.
struct GlyphAtlas {
    int size = 0;
    const std::vector<uint8_t>* coverage = nullptr;
};

// A scene system that hands 2-D drawing to the renderer (the UI, the overlay), so the
// renderer needs to know none of them. The renderer draws the sources in the order the
// systems were installed: every world layer after the scene's shapes, with the scene's camera
// and depth test; then every screen layer over the whole surface, in pixels with y down.
class DrawLayerSource {
public:
    virtual ~DrawLayerSource() = default;
    virtual const DrawList* WorldLayer() const { return nullptr; }
    virtual const DrawList* ScreenLayer() const { return nullptr; }
    // The glyph atlas, once it is loaded; null when this source draws no text.
    virtual GlyphAtlas Glyphs() { return {}; }
};

}  // namespace outpost
