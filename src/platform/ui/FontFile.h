#pragma once

#include <cstddef>
#include <string>

namespace outpost {

// What keeps a font file from being drawn safely, or empty when it can be: the tables the
// rasteriser reads are all there and inside the file, and so is everything they point to
// (glyph locations, outlines and their parts, the character map's encodings). A truncated or
// damaged file is refused here instead of being read past its end.
std::string TrueTypeProblem(const unsigned char* data, size_t size);

}  // namespace outpost
