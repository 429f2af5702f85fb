/*
 * Bakes one font file into a coverage atlas at a fixed size, then lays out text of any size by
 * scaling the baked metrics. The constructor fills the glyph map that Find searches, and
 * LayoutText asks Find for each character. Layout takes two passes: the first breaks the text into
 * lines of measured items, the second aligns the lines and turns items into quads. The number of
 * lines must be known before the first baseline can be placed, hence the split.
 */
#include "platform/ui/Font.h"

#include <algorithm>
#include <string>

#include "platform/assets/AssetFile.h"
#include "platform/scene/SceneError.h"
#include "platform/ui/FontFile.h"

#define STB_TRUETYPE_IMPLEMENTATION
#define STB_RECT_PACK_IMPLEMENTATION
#include <stb_rect_pack.h>
#include <stb_truetype.h>

namespace outpost {

namespace fs = std::filesystem;

Font::Font(const fs::path& assetsDir) {
    std::vector<fs::path> candidates;
    if (!assetsDir.empty()) candidates.push_back(assetsDir / "fonts" / "ui.ttf");
    candidates.push_back("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    candidates.push_back("/usr/share/fonts/TTF/DejaVuSans.ttf");
    std::string bytes, error;
    std::vector<unsigned char> ttf;
    for (const fs::path& c : candidates) {
        // Unreadable and empty candidates are passed over, but the first one with bytes is final:
        // if it turns out damaged, the constructor throws instead of trying the next.
        if (!ReadAssetFile(c, bytes, error)) continue;
        ttf.assign(bytes.begin(), bytes.end());
        if (!ttf.empty()) {
            file_ = c;
            break;
        }
    }
    // Having no font is not an error: loaded_ stays false and the default ascent and descent from
    // the header still give a line height.
    if (ttf.empty()) return;
    const auto refuse = [&](const std::string& problem) {
        throw SceneError(file_.string() + ": is not a font the game can read: " + problem);
    };
    if (const std::string problem = TrueTypeProblem(ttf.data(), ttf.size()); !problem.empty()) refuse(problem);
    stbtt_fontinfo info;
    if (!stbtt_InitFont(&info, ttf.data(), stbtt_GetFontOffsetForIndex(ttf.data(), 0)))
        refuse("it has no Unicode character map");
    // The scale makes ascent plus descent equal kBakeSize. With 1900 above and 500 below in font
    // units it is 48 / 2400 = 0.02, so ascent_ is 38 and descent_ is 10.
    const float scale = stbtt_ScaleForPixelHeight(&info, kBakeSize);
    int asc = 0, desc = 0, gap = 0;
    stbtt_GetFontVMetrics(&info, &asc, &desc, &gap);
    ascent_ = asc * scale;
    descent_ = -desc * scale;
    lineGap_ = gap * scale;

    atlas_.assign(kAtlasSize * kAtlasSize, 0);
    stbtt_pack_context pc;
    // Two texels of padding keep neighbouring glyphs from bleeding into each other when the atlas
    // is sampled with filtering.
    if (!stbtt_PackBegin(&pc, atlas_.data(), kAtlasSize, kAtlasSize, 0, 2, nullptr)) return;
    // Printable ASCII, Latin-1, and a few signs the game's texts use.
    struct Range {
        int first, count;
    };
    const Range ranges[] = {{32, 95}, {160, 96}, {0x2013, 2}, {0x2018, 4}, {0x2022, 1}, {0x2026, 1}, {0x20ac, 1},
                            {0x2190, 4}, {0x2605, 1}, {0x2713, 1}, {0x2715, 1}};
    // The character map may name glyphs the font does not have; their metrics would be read
    // from past the end of its tables.
    for (const Range& r : ranges)
        for (int cp = r.first; cp < r.first + r.count; ++cp)
            if (stbtt_FindGlyphIndex(&info, cp) >= info.numGlyphs) refuse("its character map names glyphs it does not have");
    for (const Range& r : ranges) {
        std::vector<stbtt_packedchar> chars(r.count);
        // A range that does not pack completely is left out whole; Find then answers its
        // characters with '?'.
        if (!stbtt_PackFontRange(&pc, ttf.data(), 0, kBakeSize, r.first, r.count, chars.data())) continue;
        for (int i = 0; i < r.count; ++i) {
            float x = 0, y = 0;
            stbtt_aligned_quad q;
            // The pen starts at 0 and the call moves it on, so x afterwards is the glyph's
            // advance. The last argument keeps fractional positions, which scaling needs.
            stbtt_GetPackedQuad(chars.data(), kAtlasSize, kAtlasSize, i, &x, &y, &q, 0);
            glyphs_[static_cast<uint32_t>(r.first + i)] = {q.x0, q.y0, q.x1, q.y1, q.s0, q.t0, q.s1, q.t1, x};
        }
    }
    stbtt_PackEnd(&pc);
    loaded_ = true;
}

// Returns a pointer into the font's own map. Null comes back only when both the character and '?'
// are missing.
const Font::Glyph* Font::Find(uint32_t cp) const {
    auto it = glyphs_.find(cp);
    if (it != glyphs_.end()) return &it->second;
    it = glyphs_.find('?');
    return it == glyphs_.end() ? nullptr : &it->second;
}

namespace {

struct Item {
    uint32_t codepoint = 0;  // 0 for a sprite
    int sprite = -1;
    float advance = 0;       // canvas units
};

// Consumes at least one byte, so the layout loop always moves on, and stops early at a byte that
// does not continue the sequence. E2 82 AC starts as 2, becomes 0x82, then 0x20AC.
uint32_t DecodeUtf8(const std::string& s, size_t& i) {
    const auto c = static_cast<unsigned char>(s[i++]);
    if (c < 0x80) return c;
    int extra = c >= 0xf0 ? 3 : c >= 0xe0 ? 2 : c >= 0xc0 ? 1 : 0;
    uint32_t cp = c & (0x3f >> extra);
    while (extra-- > 0 && i < s.size() && (static_cast<unsigned char>(s[i]) & 0xc0) == 0x80)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i++]) & 0x3f);
    return cp;
}

// "<sprite=12>" at `i`: returns the index and moves past the tag.
bool ParseSpriteTag(const std::string& s, size_t& i, int& index) {
    static const std::string open = "<sprite=";
    if (s.compare(i, open.size(), open) != 0) return false;
    size_t j = i + open.size();
    if (j < s.size() && s[j] == '"') ++j;
    const size_t digits = j;
    // Six digits at most, so the value fits an int; a seventh digit stands where '>' is expected
    // and the tag is refused.
    int value = 0;
    while (j < s.size() && s[j] >= '0' && s[j] <= '9' && j - digits < 6) value = value * 10 + (s[j++] - '0');
    if (j == digits) return false;
    if (j < s.size() && s[j] == '"') ++j;
    if (j >= s.size() || s[j] != '>') return false;
    index = value;
    // The position moves only on success, so after a refusal the caller decodes the '<' as an
    // ordinary character.
    i = j + 1;
    return true;
}

}  // namespace

TextLayout LayoutText(const Font& font, const std::string& text, float fontSize, const Rect& box, TextAlign align) {
    TextLayout out;
    const float k = fontSize / Font::kBakeSize;
    const float spriteGap = fontSize * 0.08f;
    // Items per line, lines broken at '\n' and by width.
    std::vector<std::vector<Item>> lines(1);
    size_t i = 0;
    size_t lastSpace = std::string::npos;  // index in the current line
    float lineWidth = 0;
    while (i < text.size()) {
        Item item;
        int sprite = -1;
        if (text[i] == '<' && ParseSpriteTag(text, i, sprite)) {
            item.sprite = sprite;
            item.advance = fontSize + spriteGap;
        } else {
            item.codepoint = DecodeUtf8(text, i);
            if (item.codepoint == '\n') {
                lines.emplace_back();
                lastSpace = std::string::npos;
                lineWidth = 0;
                continue;
            }
            const Font::Glyph* g = font.Loaded() ? font.Find(item.codepoint) : nullptr;
            // Without a glyph the advance is a fixed share of the font size, so line breaks do not
            // depend on a font being there.
            item.advance = g ? g->advance * k : fontSize * 0.55f;
        }
        auto& line = lines.back();
        if (item.codepoint == ' ') lastSpace = line.size();
        line.push_back(item);
        lineWidth += item.advance;
        // Wraps at the last space, which is dropped. With advances of 10 and a box of 45, "ab cd"
        // overflows at 'd' and leaves "ab" and "cd". A word with no space before it overflows
        // instead, and a box of zero width never wraps.
        if (box.width > 0 && lineWidth > box.width && lastSpace != std::string::npos && lastSpace + 1 < line.size()) {
            std::vector<Item> rest(line.begin() + static_cast<long>(lastSpace) + 1, line.end());
            line.resize(lastSpace);
            // This push may move the lines in memory, so `line` must not be used after it.
            lines.push_back(std::move(rest));
            lastSpace = std::string::npos;
            lineWidth = 0;
            for (const Item& r : lines.back()) lineWidth += r.advance;
        }
    }
    const float lineHeight = font.LineHeight() * k;
    // With a box from 0 to 100, one line of height 48 and ascent 38, the baseline is 50 + 24 - 38
    // = 36. Empty text still counts as one line.
    const float blockHeight = lineHeight * static_cast<float>(lines.size());
    // Baseline of the first line: the block is centred in the box.
    float baseline = box.y + box.height * 0.5f + blockHeight * 0.5f - font.Ascent() * k;
    for (const auto& line : lines) {
        float w = 0;
        for (const Item& it : line) w += it.advance;
        out.width = std::max(out.width, w);
        float x = align == TextAlign::Left ? box.x
                  : align == TextAlign::Right ? box.x + box.width - w
                                              : box.x + (box.width - w) * 0.5f;
        for (const Item& it : line) {
            if (it.sprite >= 0) {
                TextQuad q;
                q.sprite = it.sprite;
                // Sits on the baseline, reaching to about the cap height, like an emoji.
                q.rect = {x + spriteGap * 0.5f, baseline - font.Descent() * k * 0.6f, fontSize, fontSize};
                out.quads.push_back(q);
            } else if (it.codepoint != ' ') {
                if (const Font::Glyph* g = font.Loaded() ? font.Find(it.codepoint) : nullptr) {
                    TextQuad q;
                    q.codepoint = it.codepoint;
                    // Glyph offsets run down from the baseline and the canvas runs up, so y1, the
                    // glyph's bottom, gives the lower edge; the v coordinates are swapped below to
                    // match.
                    q.rect = {x + g->x0 * k, baseline - g->y1 * k, (g->x1 - g->x0) * k, (g->y1 - g->y0) * k};
                    q.uv0 = {g->u0, g->v1};
                    q.uv1 = {g->u1, g->v0};
                    out.quads.push_back(q);
                }
            }
            x += it.advance;
        }
        baseline -= lineHeight;
    }
    out.lines = static_cast<int>(lines.size());
    return out;
}

}  // namespace outpost
