// A damaged UI font is refused with the file's name before the rasteriser reads it; what the
// check lets through draws without reading past the file (the sanitizer build tells).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <random>
#include <string>

#include "TestWorld.h"
#include "platform/scene/SceneError.h"
#include "platform/ui/Font.h"
#include "platform/ui/FontFile.h"

namespace outpost::testing {
namespace {

namespace fs = std::filesystem;

const fs::path kSystemFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string Problem(const std::string& bytes) {
    return TrueTypeProblem(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

uint32_t U32(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint8_t(b[at + 3]);
}

// Where a table's record is in the font's directory (tag, checksum, offset, length).
size_t RecordOf(const std::string& font, const char* tag) {
    const size_t tables = size_t(uint8_t(font[4])) << 8 | uint8_t(font[5]);
    for (size_t i = 0; i < tables; ++i)
        if (font.compare(12 + 16 * i, 4, tag) == 0) return 12 + 16 * i;
    return 0;
}
size_t TableOffset(const std::string& font, const char* tag) { return U32(font, RecordOf(font, tag) + 8); }

// The end of the last table the rasteriser reads: a cut before it leaves one of them short.
size_t EndOfReadTables(const std::string& font) {
    size_t end = 0;
    for (const char* tag : {"cmap", "head", "hhea", "hmtx", "maxp", "loca", "glyf"}) {
        const size_t record = RecordOf(font, tag);
        end = std::max(end, size_t(U32(font, record + 8)) + U32(font, record + 12));
    }
    return end;
}

class FontFile : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kSystemFont)) GTEST_SKIP() << "fonts-dejavu-core is not installed";
        font = ReadBytes(kSystemFont);
        fs::create_directories(dir / "fonts");
    }
    // Loads `bytes` as the game's UI font: refused (SceneError naming the file), or drawn.
    bool Loads(const std::string& bytes) {
        std::ofstream(dir / "fonts" / "ui.ttf", std::ios::binary | std::ios::trunc) << bytes;
        try {
            Font f(dir.path());
            return f.Loaded();
        } catch (const SceneError& e) {
            EXPECT_NE(std::string(e.what()).find("fonts/ui.ttf: is not a font the game can read"), std::string::npos)
                << e.what();
            return false;
        }
    }
    TempDir dir;
    std::string font;
};

TEST_F(FontFile, TheSystemFontIsSoundAndDraws) {
    EXPECT_EQ(Problem(font), "");
    EXPECT_TRUE(Loads(font));
}

// Cut anywhere before the end of the tables it reads, a font is refused; cut after them (in
// tables it never reads) it still draws.
TEST_F(FontFile, ATruncatedFontIsRefusedWhereverItIsCut) {
    const size_t needed = EndOfReadTables(font);
    for (size_t n = 1; n < 29; ++n) {
        const size_t keep = n * font.size() / 29;
        SCOPED_TRACE(keep);
        if (keep < needed) {
            EXPECT_NE(Problem(font.substr(0, keep)), "");
            EXPECT_FALSE(Loads(font.substr(0, keep)));
        } else {
            EXPECT_TRUE(Loads(font.substr(0, keep)));
        }
    }
}

struct Damage {
    const char* name;
    const char* table;   // the table whose bytes are changed ("" the file's start, "@cmap" its record)
    size_t at;           // from the table's start
    std::string bytes;   // written there
    const char* says;    // a piece of the problem
};

TEST_F(FontFile, DamagedTablesAreRefusedWithWhatIsWrong) {
    const Damage cases[] = {
        {"table past the end", "@cmap", 8, std::string("\x7f\xff\xff\xff", 4), "runs past its end"},
        {"table longer than the file", "@glyf", 12, std::string("\x7f\xff\xff\xff", 4), "runs past its end"},
        {"unknown outline kind", "", 0, "OTTO", "PostScript (CFF) outlines"},
        {"not a font", "", 0, "abcd", "is not a TrueType font"},
        {"glyph location format", "head", 50, std::string("\x00\x07", 2), "glyph locations of an unknown format"},
        {"more glyphs than locations", "maxp", 4, std::string("\xff\xff", 2), "fewer glyph locations than glyphs"},
        {"no glyph metrics", "hhea", 34, std::string("\x00\x00", 2), "glyph metrics count out of range"},
        {"flat font", "hhea", 4, std::string("\x00\x00\x00\x00", 4), "ascent is not above its descent"},
        {"encoding outside the map", "cmap", 8, std::string("\x7f\x00\x00\x00", 4), "points outside it"},
        {"locations outside the glyphs", "loca", 4, std::string("\xff\xff", 2), "point outside its glyphs"},
    };
    for (const Damage& d : cases) {
        SCOPED_TRACE(d.name);
        std::string bad = font;
        const size_t base = !*d.table ? 0 : *d.table == '@' ? RecordOf(font, d.table + 1) : TableOffset(font, d.table);
        ASSERT_TRUE(!*d.table || base > 0);
        bad.replace(base + d.at, d.bytes.size(), d.bytes);
        EXPECT_NE(Problem(bad).find(d.says), std::string::npos) << Problem(bad);
        EXPECT_FALSE(Loads(bad));
    }
}

// Random bytes over the tables the rasteriser walks: each damaged font is refused, or drawn
// without reading outside the file.
TEST_F(FontFile, RandomDamageIsRefusedOrDrawnSafely) {
    std::mt19937 random(31);
    const char* tables[] = {"", "cmap", "head", "hhea", "maxp", "loca", "glyf"};
    int refused = 0;
    for (int i = 0; i < 48; ++i) {
        std::string bad = font;
        const char* table = tables[i % 7];
        const size_t base = *table ? TableOffset(font, table) : 0;
        for (int k = 0; k < 4; ++k)
            bad[base + random() % 64] = char(random() & 0xff);
        if (!Loads(bad)) ++refused;
    }
    EXPECT_GT(refused, 0);
}

}  // namespace
}  // namespace outpost::testing
