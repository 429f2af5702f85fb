/*
 * Checks a TrueType file from the outside in: header and table directory, table sizes, the counts
 * they hold, the character map, then each glyph's outline. Each step relies on the bounds proved
 * before it, so the order matters. Every check returns a phrase for the first problem it meets, or
 * an empty string, and the first phrase ends the whole check. Glyph checks recurse through
 * composites and share the `drawn` table, which both spares repeated work and detects cycles.
 */
#include "platform/ui/FontFile.h"

#include <cstdint>
#include <vector>

namespace outpost {

namespace {

// The rasteriser reads a font file wherever its offsets point, with no look at the file's
// size: every offset it will follow is checked here first, against the bytes really there.
class Reader {
public:
    Reader(const unsigned char* data, size_t size) : data_(data), size_(size) {}

    // Compares by subtraction, after `at` is known to be inside, so huge values cannot wrap
    // around: with 100 bytes, 8 bytes at 96 fail because only 4 are left.
    bool Has(uint64_t at, uint64_t bytes) const { return at <= size_ && bytes <= size_ - at; }
    // The getters below do not check bounds themselves; the caller must have proved the range
    // first, by Has or by a table's length.
    uint8_t U8(uint64_t at) const { return data_[at]; }
    // Font files are big-endian: the bytes 01 2C give 300.
    uint16_t U16(uint64_t at) const { return static_cast<uint16_t>(data_[at] << 8 | data_[at + 1]); }
    int16_t I16(uint64_t at) const { return static_cast<int16_t>(U16(at)); }
    uint32_t U32(uint64_t at) const { return uint32_t(U16(at)) << 16 | U16(at + 2); }
    bool Tag(uint64_t at, const char* tag) const {
        return data_[at] == tag[0] && data_[at + 1] == tag[1] && data_[at + 2] == tag[2] && data_[at + 3] == tag[3];
    }

private:
    const unsigned char* data_;
    size_t size_;
};

// Offset counts from the start of the file, even for a font inside a collection.
struct Table {
    uint32_t offset = 0, length = 0;
    bool found = false;
};

struct Font {
    const Reader& r;
    // Per glyph: 0 not looked at, -1 being looked at (a part of itself), else 1 + the glyphs
    // its outline is drawn from, counted with repeats: what drawing it costs.
    std::vector<int64_t> drawn;
    Table cmap, head, hhea, hmtx, maxp, loca, glyf, kern;
    uint16_t glyphs = 0;
    bool longOffsets = false;

    // The short format stores half the offset: 150 stands for byte 300. Index `glyphs` is valid
    // too, as the table holds one location more than there are glyphs.
    uint64_t GlyphStart(uint32_t g) const { return longOffsets ? r.U32(loca.offset + 4ull * g) : 2ull * r.U16(loca.offset + 2ull * g); }
};

constexpr int kMaxCompositeDepth = 8;
// Nesting multiplies the cost: a glyph of ten parts, each made of ten simple glyphs, counts 1 + 10
// * 11 = 111.
constexpr int64_t kMaxDrawnParts = 4096;  // glyphs drawn for one glyph, its parts' parts included

// A simple glyph: contour ends, instructions, flags, then the x and y coordinates, all inside
// the glyph's own bytes.
std::string OutlineProblem(Font& f, uint32_t g, int depth, int64_t& parts);

std::string SimpleGlyphProblem(const Reader& r, uint64_t at, uint64_t end, int contours) {
    uint64_t p = at + 10;
    // After the ten-byte header come two bytes per contour and two for the instruction length, all
    // read below.
    if (!(p + 2ull * contours + 2 <= end)) return "a glyph's contours run past its end";
    int last = -1;
    for (int c = 0; c < contours; ++c) {
        const int e = r.U16(p + 2ull * c);
        // Each entry is the index of a contour's last point. Strictly rising ends make the final
        // one plus 1 the number of points; starting from -1 lets the first contour end at point 0.
        if (e <= last) return "a glyph's contours are out of order";
        last = e;
    }
    const uint64_t points = contours ? uint64_t(last) + 1 : 0;
    p += 2ull * contours;
    const uint64_t instructions = r.U16(p);
    // The instruction length may carry p past the end; the checks in the loop and after it catch
    // that before anything more is read.
    p += 2 + instructions;
    uint64_t xBytes = 0, yBytes = 0;
    for (uint64_t n = 0; n < points;) {
        if (p >= end) return "a glyph's points run past its end";
        const unsigned flags = r.U8(p++);
        uint64_t repeat = 1;
        if (flags & 8) {
            if (p >= end) return "a glyph's points run past its end";
            repeat += r.U8(p++);
        }
        // A coordinate takes one byte, none when it repeats the previous one, or two. Flags 0x0A
        // with a repeat byte of 4 describe five points: 5 bytes of x and 10 of y.
        xBytes += repeat * ((flags & 2) ? 1 : (flags & 16) ? 0 : 2);
        yBytes += repeat * ((flags & 4) ? 1 : (flags & 32) ? 0 : 2);
        n += repeat;
    }
    if (!(p + xBytes + yBytes <= end)) return "a glyph's points run past its end";
    return {};
}

// Checks glyph `g` and, for a composite, the glyphs it is made of, once each.
std::string GlyphProblem(Font& f, uint32_t g, int depth) {
    // A positive count means the glyph has already passed, so parts shared by many composites are
    // walked once.
    if (f.drawn[g] > 0) return {};
    if (f.drawn[g] < 0 || depth > kMaxCompositeDepth) return "a glyph is made of itself, or of glyphs nested too deep";
    // Marked before descending, so a part that leads back here is recognised as a cycle.
    f.drawn[g] = -1;
    int64_t parts = 1;
    if (std::string problem = OutlineProblem(f, g, depth, parts); !problem.empty()) return problem;
    if (parts > kMaxDrawnParts) return "a glyph is made of too many glyphs";
    f.drawn[g] = parts;
    return {};
}

std::string OutlineProblem(Font& f, uint32_t g, int depth, int64_t& parts) {
    const Reader& r = f.r;
    const uint64_t start = f.GlyphStart(g), end = f.GlyphStart(g + 1);
    // Both ends are tested against the table before any outline byte is read; equal ends are a
    // valid empty glyph.
    if (start > end || end > f.glyf.length) return "its glyph locations point outside its glyphs";
    if (start == end) return {};  // no outline: a space
    const uint64_t at = f.glyf.offset + start, stop = f.glyf.offset + end;
    if (end - start < 10) return "a glyph is shorter than its header";
    const int contours = r.I16(at);
    if (contours >= 0) return SimpleGlyphProblem(r, at, stop, contours);
    // A composite: a list of other glyphs, each with its flags, index, offsets and scale.
    uint64_t p = at + 10;
    for (;;) {
        if (!(p + 4 <= stop)) return "a glyph's parts run past its end";
        const unsigned flags = r.U16(p);
        const uint32_t part = r.U16(p + 2);
        // Must come before the recursion, which uses the index in `drawn` and in the glyph
        // locations.
        if (part >= f.glyphs) return "a glyph is made of a glyph that is not there";
        // Offsets take four bytes or two, then an optional scale takes 2, 4 or 8. Flags 0x29 make
        // a record of 4 + 4 + 2 = 10 bytes with another after it.
        p += 4 + ((flags & 1) ? 4 : 2);
        if (flags & 8) p += 2;
        else if (flags & 64) p += 4;
        else if (flags & 128) p += 8;
        if (p > stop) return "a glyph's parts run past its end";
        if (std::string problem = GlyphProblem(f, part, depth + 1); !problem.empty()) return problem;
        parts += f.drawn[part];
        // Flag 32 says that more parts follow. Going over the limit only ends the loop;
        // GlyphProblem then reports it.
        if (parts > kMaxDrawnParts || !(flags & 32)) break;
    }
    return {};
}

std::string CmapProblem(const Font& f) {
    const Reader& r = f.r;
    const uint64_t base = f.cmap.offset, length = f.cmap.length;
    if (length < 4) return "its character map is shorter than its header";
    const uint64_t count = r.U16(base + 2);
    if (4 + 8 * count > length) return "its character map lists more encodings than it holds";
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t sub = r.U32(base + 4 + 8 * i + 4);  // after its platform and encoding
        if (sub + 4 > length) return "an encoding of its character map points outside it";
        // Encoding offsets count from the start of the character map, so `room` is what remains of
        // that table, not of the file.
        const uint64_t at = base + sub, room = length - sub;
        const unsigned format = r.U16(at);
        switch (format) {
            case 0:
                // Six bytes of header and one glyph number for each of 256 codes.
                if (room < 262 || r.U16(at + 2) > room) return "an encoding of its character map runs past its end";
                break;
            case 4: {
                if (room < 14) return "an encoding of its character map runs past its end";
                // The file stores twice the segment count. Four two-byte arrays, a 14-byte header
                // and two bytes of padding make the 16 + 8 * segments tested next.
                const uint64_t segments = r.U16(at + 6) / 2;
                if (segments == 0 || 16 + 8 * segments > room) return "an encoding of its character map runs past its end";
                // The search through the segments steps by these three: they must be what the
                // segment count makes them, or it steps outside.
                uint64_t power = 1, log = 0;
                while (power * 2 <= segments) power *= 2, ++log;
                // For 39 segments the power is 32 and the log 5, so the three fields must be 64, 5
                // and 14.
                if (r.U16(at + 8) != 2 * power || r.U16(at + 10) != log || r.U16(at + 12) != 2 * segments - 2 * power)
                    return "an encoding of its character map has a search header that does not fit it";
                // Ranges read glyph numbers from a list after the segments: each within the map.
                const uint64_t ends = at + 14, starts = ends + 2 * segments + 2, deltas = starts + 2 * segments,
                               ranges = deltas + 2 * segments;
                for (uint64_t s = 0; s < segments; ++s) {
                    const uint64_t first = r.U16(starts + 2 * s), last = r.U16(ends + 2 * s), offset = r.U16(ranges + 2 * s);
                    if (offset == 0 || last < first) continue;
                    // The offset counts from the position of its own entry in the array. Codes 65
                    // to 90 read 26 glyph numbers, 2 * 25 + 2 = 52 bytes.
                    const uint64_t from = ranges + 2 * s + offset, to = from + 2 * (last - first) + 2;
                    if (to > base + length) return "an encoding of its character map points outside it";
                }
                break;
            }
            case 6:
                if (room < 10 || 10 + 2ull * r.U16(at + 8) > room) return "an encoding of its character map runs past its end";
                break;
            case 12:
            case 13:
                // The group count has 32 bits; multiplying in 64 keeps a huge count from wrapping
                // to a small size.
                if (room < 16 || 16 + 12ull * r.U32(at + 12) > room) return "an encoding of its character map runs past its end";
                break;
            default: break;  // not read
        }
    }
    return {};
}

}  // namespace

std::string TrueTypeProblem(const unsigned char* data, size_t size) {
    const Reader r(data, size);
    if (!r.Has(0, 12)) return "is too short for a font";
    uint64_t start = 0;
    if (r.Tag(0, "ttcf")) {  // a collection: its first font
        if (!r.Has(0, 16)) return "is too short for a font collection";
        start = r.U32(12);
        if (!r.Has(start, 12)) return "names a font outside the file";
    }
    const uint32_t version = r.U32(start);
    if (version == 0x4F54544F) return "holds PostScript (CFF) outlines; the game reads TrueType outlines";
    if (version != 0x00010000 && !r.Tag(start, "true")) return "is not a TrueType font";
    const uint64_t tables = r.U16(start + 4);
    if (!r.Has(start + 12, 16 * tables)) return "has a table directory that runs past its end";
    Font f{r, {}, {}, {}, {}, {}, {}, {}, {}, {}};
    struct Named {
        const char* tag;
        Table* table;
    };
    const Named named[] = {{"cmap", &f.cmap}, {"head", &f.head}, {"hhea", &f.hhea}, {"hmtx", &f.hmtx},
                           {"maxp", &f.maxp}, {"loca", &f.loca}, {"glyf", &f.glyf}, {"kern", &f.kern}};
    for (uint64_t i = 0; i < tables; ++i) {
        const uint64_t rec = start + 12 + 16 * i;
        const uint32_t offset = r.U32(rec + 8), length = r.U32(rec + 12);
        for (const Named& n : named)
            if (r.Tag(rec, n.tag)) {
                // Proving the whole table inside the file here lets later checks compare against
                // its length alone.
                if (!r.Has(offset, length)) return std::string("has a '") + n.tag + "' table that runs past its end";
                *n.table = {offset, length, true};
            }
    }
    for (const Named& n : named)
        if (!n.table->found && n.table != &f.kern) return std::string("has no '") + n.tag + "' table";
    // These minimum lengths cover the fixed fields read from the three tables below.
    if (f.head.length < 54) return "has a 'head' table shorter than its fields";
    if (f.hhea.length < 36) return "has an 'hhea' table shorter than its fields";
    if (f.maxp.length < 6) return "has a 'maxp' table shorter than its fields";
    f.glyphs = r.U16(f.maxp.offset + 4);
    if (f.glyphs == 0) return "has no glyphs";
    const int locFormat = r.I16(f.head.offset + 50);
    if (locFormat != 0 && locFormat != 1) return "has glyph locations of an unknown format";
    f.longOffsets = locFormat == 1;
    // Each outline ends where the next begins, so one extra location is needed: 100 glyphs in the
    // short format take 202 bytes.
    if (uint64_t(f.glyphs + 1) * (f.longOffsets ? 4 : 2) > f.loca.length) return "has fewer glyph locations than glyphs";
    const uint64_t metrics = r.U16(f.hhea.offset + 34);
    if (metrics == 0 || metrics > f.glyphs) return "has a glyph metrics count out of range";
    // The first `metrics` glyphs have four bytes each, the others only a two-byte bearing: 100
    // glyphs with 90 metrics need 360 + 20 = 380.
    if (4 * metrics + 2 * (f.glyphs - metrics) > f.hmtx.length) return "has fewer glyph metrics than glyphs";
    if (f.kern.found && f.kern.length >= 18 && 18 + 6ull * r.U16(f.kern.offset + 10) > f.kern.length)
        return "has a 'kern' table that runs past its end";
    // The scale for a pixel height is divided by this difference, so it must be positive.
    if (r.I16(f.hhea.offset + 4) - r.I16(f.hhea.offset + 6) <= 0) return "its ascent is not above its descent";
    if (std::string problem = CmapProblem(f); !problem.empty()) return problem;
    f.drawn.assign(f.glyphs, 0);
    // Every glyph is checked, including those the character map does not name, since a composite
    // may use them.
    for (uint32_t g = 0; g < f.glyphs; ++g)
        if (std::string problem = GlyphProblem(f, g, 0); !problem.empty()) return problem;
    return {};
}

}  // namespace outpost
