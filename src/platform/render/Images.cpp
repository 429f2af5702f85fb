#include "platform/render/Images.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

#include "platform/assets/AssetFile.h"
#include "platform/core/PrivateFiles.h"

namespace outpost {

namespace {

constexpr int kSize = 128;

// Draws by a coverage function on a square canvas, with 4x4 supersampling for soft edges.
// `shade` gives the colour (RGBA 0..255) of a covered point; coordinates run -1..1, y up.
ImageData Paint(const std::function<bool(float, float)>& inside,
                const std::function<void(float, float, float*)>& shade) {
    ImageData img;
    img.width = img.height = kSize;
    img.rgba.assign(kSize * kSize * 4, 0);
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x) {
            float acc[4] = {0, 0, 0, 0};
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx) {
                    const float u = ((x + (sx + 0.5f) / 4) / kSize) * 2 - 1;
                    // Row 0 is the top of the image while y points up, so v is flipped: the first
                    // sample row gives about 0.998 and the last about -0.998.
                    const float v = 1 - ((y + (sy + 0.5f) / 4) / kSize) * 2;
                    if (!inside(u, v)) continue;
                    float c[4];
                    shade(u, v, c);
                    for (int k = 0; k < 4; ++k) acc[k] += c[k];
                    ++hits;
                }
            // Pixels without a covered sample keep the zero fill from above and stay fully
            // transparent.
            if (!hits) continue;
            uint8_t* p = &img.rgba[(y * kSize + x) * 4];
            // Colour is averaged over the covered samples only, not over all 16, so an edge pixel
            // keeps the shape's colour instead of darkening towards the transparent black outside.
            for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(std::clamp(acc[k] / hits, 0.0f, 255.0f));
            // Coverage goes into alpha alone. An opaque shape that covers 4 of the 16 samples gets
            // 255 * 4 / 16 = 63.75, stored as 63.
            p[3] = static_cast<uint8_t>(std::clamp(acc[3] / hits * hits / 16.0f, 0.0f, 255.0f));
        }
    return img;
}

// The channels are captured by value, so the returned function stays valid after this call ends.
auto Solid(float r, float g, float b, float a = 255) {
    return [=](float, float, float* c) { c[0] = r, c[1] = g, c[2] = b, c[3] = a; };
}

float Len(float x, float y) {
    return std::sqrt(x * x + y * y);
}

// Point in triangle test for the arrow and icons.
bool InTri(float px, float py, float ax, float ay, float bx, float by, float cx, float cy) {
    // Twice the signed area of a triangle; the sign tells on which side of the line from point 2
    // to point 3 the first point lies.
    auto s = [](float x1, float y1, float x2, float y2, float x3, float y3) {
        return (x1 - x3) * (y2 - y3) - (x2 - x3) * (y1 - y3);
    };
    const float d1 = s(px, py, ax, ay, bx, by), d2 = s(px, py, bx, by, cx, cy),
                d3 = s(px, py, cx, cy, ax, ay);
    // A point is outside only if the signs are mixed. Corners may therefore be listed in either
    // winding order, and points exactly on an edge count as inside, which lets shapes that share
    // an edge join without a seam.
    const bool neg = d1 < 0 || d2 < 0 || d3<0, pos = d1> 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
}

// Edges are inclusive. The first corner must be the lower left one, since swapped bounds match
// nothing.
bool InBox(float x, float y, float x0, float y0, float x1, float y1) {
    return x >= x0 && x <= x1 && y >= y0 && y <= y1;
}

// A round badge with a white rim, the common look of the guidance icons.
ImageData Badge(float r, float g, float b, const std::function<bool(float, float)>& symbol) {
    return Paint([](float x, float y) { return Len(x, y) <= 0.98f; },
                 [=](float x, float y, float* c) {
                     const float d = Len(x, y);
                     // Rim and symbol share the same white, so any part of a symbol beyond radius
                     // 0.86 merges into the rim. Symbols should stay within that circle to remain
                     // readable.
                     if (d > 0.86f || symbol(x, y)) {
                         c[0] = c[1] = c[2] = 255, c[3] = 255;
                     } else {
                         // The badge darkens upwards: the factor is 1 at y = -1, 0.875 in the
                         // middle and 0.75 at y = 1. The coin, log, helmet and heart shade the
                         // other way, darker at the bottom.
                         const float shade = 1.0f - 0.25f * (y + 1) * 0.5f;
                         c[0] = r * shade, c[1] = g * shade, c[2] = b * shade, c[3] = 255;
                     }
                 });
}

constexpr float kPi = 3.14159265f;

float Radians(float degrees) {
    return degrees * kPi / 180;
}

float SegDist(float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax, dy = by - ay;
    // Projects the point onto the line and clamps to the segment, so beyond an end the distance is
    // measured to that end and strokes get round caps. The two ends must differ, or this divides
    // by zero.
    const float t = std::clamp(((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
    return Len(px - ax - t * dx, py - ay - t * dy);
}

// Distance to the arc of radius r around (cx, cy) running counter-clockwise from a0 to a1 (radians), with
// round ends, so strokes built from it look like pen lines.
float ArcDist(float px, float py, float cx, float cy, float r, float a0, float a1) {
    // atan2 returns -pi..pi, so the angle is moved into the full turn that starts at a0. A single
    // comparison with a1 then works for arcs that pass 180 degrees: on an arc from 15 to 270, a
    // point at -100 degrees becomes 260 and is found on it.
    float a = std::atan2(py - cy, px - cx);
    while (a < a0) a += 2 * kPi;
    while (a >= a0 + 2 * kPi) a -= 2 * kPi;
    if (a <= a1) return std::abs(Len(px - cx, py - cy) - r);
    // Outside the arc's angles the nearest point is one of its two ends, which is what rounds
    // them.
    return std::min(Len(px - cx - r * std::cos(a0), py - cy - r * std::sin(a0)),
                    Len(px - cx - r * std::cos(a1), py - cy - r * std::sin(a1)));
}

bool InRoundBox(float x, float y, float cx, float cy, float hw, float hh, float r) {
    // hw and hh are half sizes that include the corners, and r must not exceed either. The point's
    // distance is taken to an inner box smaller by r: for half sizes 0.32 by 0.64 and r 0.13 that
    // box is 0.19 by 0.51, and (0.32, 0) lies exactly 0.13 from it, on the outline.
    const float ax = std::max(std::abs(x - cx) - (hw - r), 0.0f),
                ay = std::max(std::abs(y - cy) - (hh - r), 0.0f);
    return Len(ax, ay) <= r;
}

// A five-pointed star with a point upwards.
bool InStar(float x, float y, float cx, float cy, float outer, float inner) {
    const float d = Len(x - cx, y - cy);
    // Just a shortcut, as the triangle tested below lies wholly within the outer circle.
    if (d > outer) return false;
    // Fold the angle from the nearest point's direction into one half-point wedge, where the star's edge
    // is a single straight line from the point to the notch beside it.
    float a = std::atan2(y - cy, x - cx) - kPi / 2;
    const float wedge = 2 * kPi / 5;
    // Rounding to the nearest of five points leaves -36..36 degrees, and the absolute value below
    // folds that to 0..36. A point 100 degrees from the top one ends up at 100 - 72 = 28.
    a -= wedge * std::round(a / wedge);
    a = std::abs(a);
    const float fx = d * std::cos(a), fy = d * std::sin(a), notch = wedge / 2;
    // The triangle runs from the centre to the tip, which lies on the x axis after folding, and to
    // the notch 36 degrees away at the inner radius.
    return InTri(fx, fy, 0, 0, outer, 0, inner * std::cos(notch), inner * std::sin(notch));
}

// The settings and toggle icons are white so the UI's tint gives them their colour.
ImageData WhiteIcon(const std::function<bool(float, float)>& inside) {
    return Paint(inside, Solid(255, 255, 255));
}

bool InGear(float x, float y) {
    const float d = Len(x, y);
    // The hub is a real hole, transparent in the icon, and has to be ruled out before the disc
    // test accepts it.
    if (d < 0.27f) return false;
    if (d <= 0.64f) return true;
    // Snaps the direction to the nearest of eight teeth, 45 degrees apart, so one tooth's test
    // serves them all. A point at 50 degrees is measured against the tooth at 45.
    const float step = 2 * kPi / 8, k = step * std::round(std::atan2(y, x) / step);
    // The point in that tooth's own frame. Teeth start at 0.5, inside the disc of radius 0.64, so
    // they join it without a gap; their half width falls from 0.19 there to 0.13 at the tip.
    const float along = x * std::cos(k) + y * std::sin(k),
                across = std::abs(-x * std::sin(k) + y * std::cos(k));
    // Teeth narrow towards their tips, as cut gears do.
    return along >= 0.5f && along <= 0.93f && across <= 0.19f - 0.06f * (along - 0.5f) / 0.43f;
}

bool InSpeaker(float x, float y) {
    const bool box = InRoundBox(x, y, -0.66f, 0, 0.18f, 0.25f, 0.05f);
    // The half height grows from 0.25, that of the box, to 0.64 at the right end. The box reaches
    // x = -0.48, so the two parts overlap by 0.04.
    const bool cone = x >= -0.52f && x <= -0.1f && std::abs(y) <= 0.25f + (x + 0.52f) / 0.42f * 0.39f;
    return box || cone;
}

bool InSoundWaves(float x, float y) {
    // Half the stroke width. The radii below are 0.24 apart and a stroke is 0.13 wide, which
    // leaves 0.11 clear between waves.
    constexpr float half = 0.065f;
    return ArcDist(x, y, -0.14f, 0, 0.34f, Radians(-42), Radians(42)) <= half ||
           ArcDist(x, y, -0.14f, 0, 0.58f, Radians(-46), Radians(46)) <= half ||
           ArcDist(x, y, -0.14f, 0, 0.82f, Radians(-48), Radians(48)) <= half;
}

// A phone seen from the front: a rounded frame around the screen, with a button in the bottom bezel.
bool InPhone(float x, float y) {
    const bool body = InRoundBox(x, y, 0, 0, 0.32f, 0.64f, 0.13f);
    const bool screen = InRoundBox(x, y, 0, 0.03f, 0.2f, 0.43f, 0.03f);
    // The button's top is at y = -0.47 and the screen's bottom at -0.4, so the two holes stay
    // separated by a strip of bezel.
    const bool button = Len(x, y + 0.53f) <= 0.06f;
    return body && !screen && !button;
}

bool InVibrationMarks(float x, float y) {
    constexpr float half = 0.045f;
    const float ax = std::abs(x);  // the marks on both sides are mirror images
    // Corners of a zigzag, joined by four strokes. The innermost ink is at 0.47 - 0.045 = 0.425,
    // clear of the phone's side at 0.32.
    const float zig[][2] = {{0.47f, 0.36f}, {0.57f, 0.18f}, {0.47f, 0.0f}, {0.57f, -0.18f}, {0.47f, -0.36f}};
    for (int i = 0; i + 1 < 5; ++i)
        if (SegDist(ax, y, zig[i][0], zig[i][1], zig[i + 1][0], zig[i + 1][1]) <= half) return true;
    return SegDist(ax, y, 0.74f, -0.2f, 0.74f, 0.2f) <= half;
}

// A "switched off" slash from top left to bottom right, with a clear band around it so it stays apart
// from the symbol it crosses.
bool UnderSlash(float x, float y, float width) {
    // width is measured from the centre line to one side. The stroke uses 0.07 and the cleared
    // band 0.15, so 0.08 stays empty on each side of the slash.
    return SegDist(x, y, -0.62f, 0.78f, 0.62f, -0.78f) <= width;
}
bool InSlash(float x, float y) {
    return UnderSlash(x, y, 0.07f);
}
bool NearSlash(float x, float y) {
    return UnderSlash(x, y, 0.15f);
}

bool InCross(float x, float y, float cx, float cy, float arm, float half) {
    return SegDist(x, y, cx - arm, cy - arm, cx + arm, cy + arm) <= half ||
           SegDist(x, y, cx - arm, cy + arm, cx + arm, cy - arm) <= half;
}

ImageData Money() {
    return Paint([](float x, float y) { return Len(x, y) <= 1; },
                 [](float x, float y, float* c) {
                     const bool rim = Len(x, y) > 0.8f;
                     // A "$" embossed in the face: an S of two arcs on a bar.
                     constexpr float half = 0.075f;
                     // The upper arc ends at 270 degrees and the lower one at 90, both exactly at
                     // the origin, so the two halves join into one stroke. Moving a centre without
                     // its radius would break the S.
                     const bool s = ArcDist(x, y, 0, 0.19f, 0.19f, Radians(15), Radians(270)) <= half ||
                                    ArcDist(x, y, 0, -0.19f, 0.19f, Radians(-165), Radians(90)) <= half;
                     const bool bar = InBox(x, y, -0.045f, -0.6f, 0.045f, 0.6f);
                     // The rim is decided first, and the bar ends at 0.6, short of the rim at 0.8,
                     // so the mark never cuts into it.
                     const float k = rim ? 0.78f : ((s || bar) ? 0.7f : 1.0f);
                     // Light falls from 1 at the top to 0.8 at the bottom.
                     const float light = 1.0f - 0.2f * (1 - y) * 0.5f;
                     c[0] = 255 * k * light, c[1] = 196 * k * light, c[2] = 40 * k * light, c[3] = 255;
                 });
}

constexpr float kBark[3] = {118, 74, 40}, kCrack[3] = {82, 50, 26}, kFace[3] = {226, 188, 136},
                kRing[3] = {176, 126, 74};

// A log lying on its side, its sawn end towards the viewer's right.
ImageData Wood() {
    constexpr float endX = 0.52f, rx = 0.26f, ry = 0.5f;
    // Distance from the centre of the sawn end in units of its ellipse: 0 in the middle, 1 on the
    // outline. The growth rings below use the same measure and so take the face's oval shape.
    auto face = [=](float x, float y) { return Len((x - endX) / rx, y / ry); };
    auto inside = [=](float x, float y) {
        const bool side = x >= -0.66f && x <= endX && std::abs(y) <= ry;
        // The far end is an ellipse of the same size, which rounds the log's left side where the
        // straight part stops.
        return side || Len((x + 0.66f) / rx, y / ry) <= 1 || face(x, y) <= 1;
    };
    return Paint(inside, [=](float x, float y, float* c) {
        const float light = 1.0f - 0.3f * (1 - y / ry) * 0.5f;
        const float e = face(x, y);
        // The face is tested before the bark because its left half overlaps the log's side and has
        // to cover it.
        if (e <= 1) {
            // The sawn face: pale wood with growth rings and a darker edge of bark.
            const bool bark = e > 0.82f, ring = std::abs(e - 0.55f) < 0.08f || e < 0.14f;
            const float* col = bark ? kBark : (ring ? kRing : kFace);
            // Only the bark edge takes the vertical shading; the pale wood keeps one brightness,
            // which sets it off from the side.
            for (int i = 0; i < 3; ++i) c[i] = col[i] * (bark ? light : 1.0f);
        } else {
            // Bark, with a couple of long cracks along the grain.
            const bool crack = (std::abs(y - 0.18f) < 0.04f && x > -0.5f && x < 0.2f) ||
                               (std::abs(y + 0.2f) < 0.04f && x > -0.3f && x < 0.4f);
            for (int i = 0; i < 3; ++i) c[i] = (crack ? kCrack[i] : kBark[i]) * light;
        }
        c[3] = 255;
    });
}

// A soldier's helmet: a dome on a brim, with a star on the front.
ImageData Army() {
    // A positive grow would enlarge the shape and a negative one shrinks it. At -0.08 the flat
    // bottom rises from -0.3 to -0.22 and the top drops from 0.5 to 0.42.
    auto dome = [](float x, float y, float grow) {
        return y >= -0.3f - grow && Len(x / (0.84f + grow), (y + 0.3f) / (0.8f + grow)) <= 1;
    };
    auto brim = [](float x, float y, float grow) {
        return InRoundBox(x, y, 0, -0.38f, 0.97f + grow, 0.11f + grow, 0.08f + grow);
    };
    return Paint([=](float x, float y) { return dome(x, y, 0) || brim(x, y, 0); },
                 [=](float x, float y, float* c) {
                     const bool star = InStar(x, y, 0, 0.1f, 0.3f, 0.12f);
                     // A dark outline (the shapes shrunk) keeps the dome and brim apart on any backdrop.
                     const bool edge = !dome(x, y, -0.08f) && !brim(x, y, -0.07f);
                     const bool band = !edge && y < -0.19f && y > -0.31f && !brim(x, y, -0.07f);
                     const float light = 1.0f - 0.3f * (1 - y) * 0.5f;
                     // The star is painted over everything else and without shading. Its upper tip
                     // is at 0.1 + 0.3 = 0.4, just under the outline that begins at 0.42.
                     if (star) {
                         c[0] = 250, c[1] = 215, c[2] = 70;
                     } else {
                         const float k = edge ? 0.55f : (band ? 0.75f : 1.0f);
                         c[0] = 104 * k * light, c[1] = 128 * k * light, c[2] = 58 * k * light;
                     }
                     c[3] = 255;
                 });
}

// A heart, the classic curve (x² + y² - 1)³ - x²y³ = 0 scaled to the canvas.
bool InHeart(float x, float y, float scale) {
    const float hx = x / scale, hy = (y + 0.06f) / scale + 0.12f, q = hx * hx + hy * hy - 1;
    // The expression is negative inside the curve. At the canvas centre with scale 0.78, hy is
    // about 0.2 and q about -0.96, so the cube is negative and the point counts as inside.
    return q * q * q - hx * hx * hy * hy * hy <= 0;
}

ImageData Health() {
    return Paint([](float x, float y) { return InHeart(x, y, 0.78f); },
                 [](float x, float y, float* c) {
                     // Inside the heart of scale 0.78 but outside the one of scale 0.68 is the
                     // darker outline.
                     const bool edge = !InHeart(x, y, 0.68f);
                     const bool shine = Len((x + 0.36f) / 0.14f, (y - 0.34f) / 0.09f) <= 1;
                     const float light = 1.0f - 0.3f * (1 - y) * 0.5f, k = edge ? 0.72f : 1.0f;
                     // The highlight, a small ellipse at the upper left, replaces both outline and
                     // shading where it falls.
                     if (shine) {
                         c[0] = 255, c[1] = 200, c[2] = 200;
                     } else {
                         c[0] = 225 * k * light, c[1] = 40 * k * light, c[2] = 52 * k * light;
                     }
                     c[3] = 255;
                 });
}

// The unit kinds' badges, for the win window's unlock: one olive badge, each kind's white
// silhouette on it. `Turned` reads a point in a frame turned by `degrees` counter-clockwise,
// so a shape drawn upright there leans by that angle.
ImageData UnitBadge(const std::function<bool(float, float)>& symbol) {
    return Badge(96, 122, 58, symbol);
}

std::pair<float, float> Turned(float x, float y, float degrees) {
    // Projects the point onto the turned axes. At -45 degrees, (0.35, 0.35) becomes about (0,
    // 0.5), so what is drawn upright in that frame points to the upper right.
    const float a = Radians(degrees), c = std::cos(a), s = std::sin(a);
    return {x * c + y * s, -x * s + y * c};
}

bool InSword(float x, float y) {
    const auto [u, v] = Turned(x, y, -45);
    // Along v the parts touch or overlap, which keeps the silhouette whole: blade down to -0.12,
    // guard from there to -0.24, grip from -0.22 to -0.46, and a round end that starts at -0.44.
    const bool blade = InBox(u, v, -0.07f, -0.12f, 0.07f, 0.5f) || InTri(u, v, -0.07f, 0.5f, 0.07f, 0.5f, 0, 0.66f);
    const bool guard = InRoundBox(u, v, 0, -0.18f, 0.28f, 0.06f, 0.04f);
    const bool grip = InBox(u, v, -0.045f, -0.46f, 0.045f, -0.22f);
    return blade || guard || grip || Len(u, v + 0.52f) <= 0.08f;
}

bool InCrosshair(float x, float y) {
    const bool ring = std::abs(Len(x, y) - 0.42f) <= 0.06f;
    // The arms start at 0.14 and the centre dot ends at 0.05, leaving a gap around the dot. They
    // run on through the ring, which spans 0.36 to 0.48, and stick out to 0.6.
    const bool arms = (std::abs(x) <= 0.04f && std::abs(y) >= 0.14f && std::abs(y) <= 0.6f) ||
                      (std::abs(y) <= 0.04f && std::abs(x) >= 0.14f && std::abs(x) <= 0.6f);
    return ring || arms || Len(x, y) <= 0.05f;
}

bool InRocket(float x, float y) {
    const auto [u, v] = Turned(x, y, -45);
    const bool body = InRoundBox(u, v, 0, -0.05f, 0.12f, 0.38f, 0.04f);
    // The nose's base at 0.3 lies a little below the body's top at 0.33, so the two overlap.
    const bool nose = InTri(u, v, -0.12f, 0.3f, 0.12f, 0.3f, 0, 0.62f);
    const bool fins = InTri(u, v, -0.12f, -0.2f, -0.3f, -0.5f, -0.12f, -0.43f) ||
                      InTri(u, v, 0.12f, -0.2f, 0.3f, -0.5f, 0.12f, -0.43f);
    return body || nose || fins;
}

bool InTank(float x, float y) {
    const bool hull = InRoundBox(x, y, 0, -0.22f, 0.62f, 0.16f, 0.14f);
    const bool turret = InRoundBox(x, y, -0.08f, 0.04f, 0.3f, 0.13f, 0.08f);
    // Starts at 0.15, inside the turret, whose right edge is at 0.22.
    const bool barrel = InBox(x, y, 0.15f, 0.0f, 0.7f, 0.08f);
    // The wheels show as holes in the tracks.
    bool wheel = false;
    for (const float cx : {-0.4f, -0.13f, 0.13f, 0.4f}) wheel = wheel || Len(x - cx, y + 0.22f) <= 0.07f;
    // Wheels are cut from the hull alone, before the other parts are added, so moving one could
    // not bite into the turret or barrel.
    return (hull && !wheel) || turret || barrel;
}

bool InHummer(float x, float y) {
    const bool body = InRoundBox(x, y, 0, -0.12f, 0.64f, 0.17f, 0.07f);
    // The second box is the window, cut out so the badge's colour shows through.
    const bool cabin = InRoundBox(x, y, -0.12f, 0.13f, 0.34f, 0.14f, 0.06f) &&
                       !InRoundBox(x, y, -0.1f, 0.15f, 0.24f, 0.07f, 0.03f);
    const bool gun = InBox(x, y, 0.05f, 0.27f, 0.42f, 0.32f) || InBox(x, y, -0.02f, 0.26f, 0.08f, 0.38f);
    // Unlike the tank's, these wheels are added rather than cut out, and show by reaching to
    // -0.47, below the body's bottom at -0.29.
    const bool wheels = Len(x + 0.38f, y + 0.32f) <= 0.15f || Len(x - 0.38f, y + 0.32f) <= 0.15f;
    return body || cabin || gun || wheels;
}

bool InTrackedTurret(float x, float y) {
    const bool tracks = InRoundBox(x, y, 0, -0.38f, 0.55f, 0.12f, 0.12f);
    const bool deck = InBox(x, y, -0.4f, -0.26f, 0.4f, -0.14f);
    const bool dome = y >= -0.14f && Len(x / 0.36f, (y + 0.14f) / 0.34f) <= 1;
    // The barrel is a triangle that narrows to a point at (0.66, 0.34); the box around that point
    // gives the muzzle a visible width.
    const bool barrel = InTri(x, y, 0.1f, 0.02f, 0.1f, 0.12f, 0.66f, 0.34f) || InBox(x, y, 0.55f, 0.26f, 0.68f, 0.38f);
    return tracks || deck || dome || barrel;
}

bool InAirplane(float x, float y) {
    // The corner radius equals the half width, so nose and rear are full half circles.
    const bool fuselage = InRoundBox(x, y, 0, 0, 0.09f, 0.66f, 0.09f);
    // The wings' swept front is a triangle, and the box below continues its base as a straight
    // strip.
    const bool wings = InTri(x, y, 0, 0.28f, -0.68f, -0.08f, 0.68f, -0.08f) || InBox(x, y, -0.68f, -0.16f, 0.68f, -0.08f);
    const bool tail = InTri(x, y, 0, -0.42f, -0.28f, -0.62f, 0.28f, -0.62f);
    return fuselage || wings || tail;
}

bool InHelicopter(float x, float y) {
    const bool body = Len((x + 0.1f) / 0.36f, (y + 0.06f) / 0.24f) <= 1;
    const bool boom = InBox(x, y, 0.15f, -0.08f, 0.68f, 0.0f) || InBox(x, y, 0.6f, -0.08f, 0.68f, 0.16f);
    // The mast starts at 0.16, inside the body, whose top is at 0.18, and ends at the middle of
    // the rotor blade.
    const bool rotor = InRoundBox(x, y, -0.1f, 0.3f, 0.62f, 0.035f, 0.03f) || InBox(x, y, -0.13f, 0.16f, -0.07f, 0.3f);
    const bool skids = InBox(x, y, -0.46f, -0.47f, 0.26f, -0.42f) || InBox(x, y, -0.3f, -0.44f, -0.25f, -0.28f) ||
                       InBox(x, y, 0.06f, -0.44f, 0.11f, -0.28f);
    return body || boom || rotor || skids;
}

// Needs no Paint: with each byte at 255 the image is uniform opaque white, so it has no edges to
// smooth.
ImageData Plain() {
    ImageData img;
    img.width = img.height = 4;
    img.rgba.assign(4 * 4 * 4, 255);
    return img;
}

// draw is a plain function pointer, so the lambdas in the table must not capture anything. That is
// also what lets the table be constexpr.
struct Generated {
    const char* name;
    ImageData (*draw)();
};

// Every image the engine can draw, by sprite name.
constexpr Generated kGenerated[] = {
    {"white", Plain},
    {"circle", [] { return Paint([](float x, float y) { return Len(x, y) <= 1; }, Solid(255, 255, 255)); }},
    {"ring",
     [] {
         return Paint([](float x, float y) { return Len(x, y) <= 1 && Len(x, y) >= 0.8f; },
                      Solid(255, 255, 255));
     }},
    {"joystick_back",
     [] {
         return Paint([](float x, float y) { return Len(x, y) <= 1; },
                      [](float x, float y, float* c) {
                          const bool rim = Len(x, y) > 0.9f;
                          // The only drawing whose inside is translucent: alpha is 230 on the rim
                          // and 90 within it.
                          c[0] = c[1] = c[2] = 255, c[3] = rim ? 230.0f : 90.0f;
                      });
     }},
    {"joystick_knob",
     [] {
         return Paint([](float x, float y) { return Len(x, y) <= 1; },
                      [](float x, float y, float* c) {
                          // Grey runs from 235 at the top to 195 at the bottom, and the rim is a
                          // flat 180.
                          const float l = 235 - 40 * (1 - y) * 0.5f;
                          c[0] = c[1] = c[2] = Len(x, y) > 0.9f ? 180.0f : l, c[3] = 255;
                      });
     }},
    {"rounded",
     [] {
         return Paint(
             [](float x, float y) {
                 // The InRoundBox test for a box that fills the canvas. A corner takes 0.3 of the
                 // half width, 0.3 * 64 = 19.2 pixels.
                 const float r = 0.3f, ax = std::max(std::abs(x) - (1 - r), 0.0f),
                             ay = std::max(std::abs(y) - (1 - r), 0.0f);
                 return Len(ax, ay) <= r;
             },
             Solid(255, 255, 255));
     }},
    {"coin",
     [] {
         return Paint([](float x, float y) { return Len(x, y) <= 1; },
                      [](float x, float y, float* c) {
                          const float d = Len(x, y);
                          const bool rim = d > 0.8f;
                          // An embossed bar across the middle reads as a coin's mark at small sizes.
                          const bool mark = InBox(x, y, -0.12f, -0.45f, 0.12f, 0.45f);
                          const float k = rim ? 0.78f : (mark ? 0.85f : 1.0f);
                          const float light = 1.0f - 0.2f * (1 - y) * 0.5f;
                          c[0] = 255 * k * light, c[1] = 196 * k * light, c[2] = 40 * k * light, c[3] = 255;
                      });
     }},
    {"arrow",
     [] {
         // Points towards its top edge.
         return Paint(
             [](float x, float y) {
                 // The shaft's top at -0.3 reaches past the head's base at -0.35, so there is no
                 // seam between them.
                 return InTri(x, y, 0, 0.95f, -0.9f, -0.35f, 0.9f, -0.35f) ||
                        InBox(x, y, -0.32f, -0.95f, 0.32f, -0.3f);
             },
             Solid(255, 255, 255));
     }},
    {"icon_resource",
     [] {
         return Badge(70, 160, 70, [](float x, float y) {
             // A gem: a diamond over a bar.
             return InTri(x, y, -0.45f, 0.1f, 0.45f, 0.1f, 0, -0.55f) ||
                    InTri(x, y, -0.45f, 0.1f, 0.45f, 0.1f, 0, 0.45f);
         });
     }},
    {"icon_building",
     [] {
         return Badge(60, 110, 200, [](float x, float y) {
             // A house: a roof over a wall with a door.
             const bool roof = InTri(x, y, -0.6f, 0.05f, 0.6f, 0.05f, 0, 0.55f);
             const bool wall =
                 InBox(x, y, -0.42f, -0.5f, 0.42f, 0.05f) && !InBox(x, y, -0.12f, -0.5f, 0.12f, -0.12f);
             return roof || wall;
         });
     }},
    {"icon_exchange",
     [] {
         return Badge(220, 150, 30, [](float x, float y) {
             // Two opposite arrows.
             const bool top =
                 InTri(x, y, 0.55f, 0.25f, 0.2f, 0.5f, 0.2f, 0.0f) || InBox(x, y, -0.5f, 0.17f, 0.22f, 0.33f);
             // The top arrow turned by half a turn, each coordinate negated. Change both together
             // to keep the pair symmetrical.
             const bool bottom = InTri(x, y, -0.55f, -0.25f, -0.2f, 0.0f, -0.2f, -0.5f) ||
                                 InBox(x, y, -0.22f, -0.33f, 0.5f, -0.17f);
             return top || bottom;
         });
     }},
    {"icon_leveling",
     [] {
         return Badge(170, 60, 190, [](float x, float y) {
             // An upward chevron over a bar: "level up".
             const bool chevron = InTri(x, y, 0, 0.6f, -0.5f, 0.0f, 0.5f, 0.0f) &&
                                  !InTri(x, y, 0, 0.3f, -0.3f, 0.0f, 0.3f, 0.0f);
             // The stem stops at 0.02 and the notch cut into the chevron is higher than that above
             // it, so a gap of badge colour separates them.
             return chevron || InBox(x, y, -0.18f, -0.55f, 0.18f, 0.02f);
         });
     }},
    {"icon_settings", [] { return WhiteIcon(InGear); }},
    {"icon_sound_on",
     [] { return WhiteIcon([](float x, float y) { return InSpeaker(x, y) || InSoundWaves(x, y); }); }},
    {"icon_sound_off",
     [] {
         return WhiteIcon(
             [](float x, float y) { return InSpeaker(x, y) || InCross(x, y, 0.42f, 0, 0.24f, 0.07f); });
     }},
    {"icon_vibration_on",
     [] { return WhiteIcon([](float x, float y) { return InPhone(x, y) || InVibrationMarks(x, y); }); }},
    {"icon_vibration_off",
     [] {
         // The band is removed from the phone before the slash is added. The other way round the
         // slash would vanish too, since it lies inside the band.
         return WhiteIcon(
             [](float x, float y) { return (InPhone(x, y) && !NearSlash(x, y)) || InSlash(x, y); });
     }},
    {"icon_money", Money},
    {"icon_wood", Wood},
    {"icon_army", Army},
    {"icon_health", Health},
    {"icon_unit_melee", [] { return UnitBadge(InSword); }},
    {"icon_unit_sniper", [] { return UnitBadge(InCrosshair); }},
    {"icon_unit_rocket", [] { return UnitBadge(InRocket); }},
    {"icon_unit_tank", [] { return UnitBadge(InTank); }},
    {"icon_unit_hummer", [] { return UnitBadge(InHummer); }},
    {"icon_unit_turret", [] { return UnitBadge(InTrackedTurret); }},
    {"icon_unit_airplane", [] { return UnitBadge(InAirplane); }},
    {"icon_unit_helicopter", [] { return UnitBadge(InHelicopter); }},
};

}  // namespace

std::vector<std::string> GeneratedImageNames() {
    std::vector<std::string> names;
    for (const Generated& g : kGenerated) names.emplace_back(g.name);
    return names;
}

// Draws afresh on each call and keeps nothing. A painted image takes 128 * 128 * 16 = 262144
// coverage tests, so callers that need it often should hold on to the result.
ImageData GenerateImage(const std::string& name) {
    // The conditional makes a temporary string in both cases, and binding it to a const reference
    // keeps it alive until the function returns.
    const std::string& key = name.empty() ? std::string("white") : name;
    for (const Generated& g : kGenerated)
        if (key == g.name) return g.draw();
    return {};
}

bool LoadPng(const std::filesystem::path& file, ImageData& out) {
    std::string bytes, error;
    // stb_image takes the length as an int, so a larger file is refused before the cast below
    // could truncate it. The error text is not passed on.
    if (!ReadAssetFile(file, bytes, error) || bytes.size() > size_t(std::numeric_limits<int>::max())) return false;
    int w = 0, h = 0, n = 0;
    // The final 4 asks for RGBA whatever the file holds; n receives the file's own channel count.
    unsigned char* data = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), int(bytes.size()),
                                                &w, &h, &n, 4);
    // out is written only after a successful decode, so on failure the caller's image keeps its
    // contents.
    if (!data) return false;
    out.width = w;
    out.height = h;
    // Widening w first keeps the product out of int range limits. The pixels are copied, which is
    // why stb's buffer can be freed right after.
    out.rgba.assign(data, data + static_cast<size_t>(w) * h * 4);
    stbi_image_free(data);
    return true;
}

bool WritePng(const std::filesystem::path& file, const ImageData& image, std::string* error) {
    // Encoded in memory, then written and checked here: stb's own file writer never looks at
    // whether its writes went through.
    std::string png;
    const auto append = [](void* context, void* data, int size) {
        static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
    };
    std::string problem;
    if (!stbi_write_png_to_func(append, &png, image.width, image.height, 4, image.rgba.data(), image.width * 4))
        problem = "cannot be encoded";
    else
        WriteOutputFile(file, png, problem);
    if (error) *error = problem;
    return problem.empty();
}

ImageData LoadSpriteImage(const std::filesystem::path& assetsDir, const std::string& name) {
    if (!assetsDir.empty() && !name.empty()) {
        const std::filesystem::path file = assetsDir / "sprites" / (name + ".png");
        ImageData img;
        // A file that exists but cannot be read or decoded is treated like a missing one, and the
        // generated image is used instead.
        if (AssetFileExists(file) && LoadPng(file, img)) return img;
    }
    return GenerateImage(name);
}

}  // namespace outpost
