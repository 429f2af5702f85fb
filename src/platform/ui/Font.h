#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/draw2d/DrawList.h"
#include "platform/draw2d/Rect.h"
#include "platform/ui/Text.h"

namespace outpost {

// The UI font (DejaVu Sans from the system, or assets/fonts/ui.ttf), packed once into a
// glyph atlas. Text is laid out in canvas units with the font size as the line's em height.
class Font {
public:
    static constexpr int kAtlasSize = 1024;
    static constexpr float kBakeSize = 48;

    struct Glyph {
        float x0, y0, x1, y1;   // quad at kBakeSize, y down from the baseline
        float u0, v0, u1, v1;   // atlas coordinates
        float advance;
    };

    // Loads the first font file found; without one, text still lays out with fixed-width
    // boxes (so headless runs agree) but draws nothing. A file found that is not a font that
    // can be drawn safely (truncated, damaged) throws SceneError naming it: a damaged asset.
    explicit Font(const std::filesystem::path& assetsDir = {});
    bool Loaded() const { return loaded_; }
    const std::filesystem::path& File() const { return file_; }

    const Glyph* Find(uint32_t codepoint) const;
    float Ascent() const { return ascent_; }    // at kBakeSize, above the baseline
    float Descent() const { return descent_; }  // at kBakeSize, below the baseline (positive)
    float LineHeight() const { return ascent_ + descent_ + lineGap_; }
    const std::vector<uint8_t>& Atlas() const { return atlas_; }  // one byte of coverage per texel

private:
    bool loaded_ = false;
    std::filesystem::path file_;
    std::vector<uint8_t> atlas_;
    std::map<uint32_t, Glyph> glyphs_;
    float ascent_ = kBakeSize * 0.8f, descent_ = kBakeSize * 0.2f, lineGap_ = 0;
};

// One drawn piece of a laid-out text: a glyph of the atlas, or an inline sprite.
struct TextQuad {
    Rect rect;  // canvas units, y up, in the coordinates of the box given to LayoutText
    Vec2 uv0{0, 0}, uv1{1, 1};
    int sprite = -1;       // index into the text's sprite set for "<sprite=N>"; -1 for a glyph
    uint32_t codepoint = 0;
};

struct TextLayout {
    std::vector<TextQuad> quads;
    int lines = 0;
    float width = 0;  // of the widest line
};

// Lays `text` out inside `box` (canvas units, y up): lines break at '\n' and, when a word
// would cross the right edge, at the space before it. "<sprite=N>" takes a square of the
// font size at its place in the line; any other '<' is drawn as written. Lines are aligned
// by `align` and the block is centred vertically.
TextLayout LayoutText(const Font& font, const std::string& text, float fontSize, const Rect& box, TextAlign align);

}  // namespace outpost
