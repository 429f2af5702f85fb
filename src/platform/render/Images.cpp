#include "platform/render/Images.h"

#include <algorithm>
#include <cmath>
#include <functional>

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb_image_write.h>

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
                    const float v = 1 - ((y + (sy + 0.5f) / 4) / kSize) * 2;
                    if (!inside(u, v)) continue;
                    float c[4];
                    shade(u, v, c);
                    for (int k = 0; k < 4; ++k) acc[k] += c[k];
                    ++hits;
                }
            if (!hits) continue;
            uint8_t* p = &img.rgba[(y * kSize + x) * 4];
            for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(std::clamp(acc[k] / hits, 0.0f, 255.0f));
            p[3] = static_cast<uint8_t>(std::clamp(acc[3] / hits * hits / 16.0f, 0.0f, 255.0f));
        }
    return img;
}

auto Solid(float r, float g, float b, float a = 255) {
    return [=](float, float, float* c) { c[0] = r, c[1] = g, c[2] = b, c[3] = a; };
}

float Len(float x, float y) { return std::sqrt(x * x + y * y); }

// Point in triangle test for the arrow and icons.
bool InTri(float px, float py, float ax, float ay, float bx, float by, float cx, float cy) {
    auto s = [](float x1, float y1, float x2, float y2, float x3, float y3) {
        return (x1 - x3) * (y2 - y3) - (x2 - x3) * (y1 - y3);
    };
    const float d1 = s(px, py, ax, ay, bx, by), d2 = s(px, py, bx, by, cx, cy), d3 = s(px, py, cx, cy, ax, ay);
    const bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
}

bool InBox(float x, float y, float x0, float y0, float x1, float y1) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }

// A round badge with a white rim, the common look of the guidance icons.
ImageData Badge(float r, float g, float b, const std::function<bool(float, float)>& symbol) {
    return Paint([](float x, float y) { return Len(x, y) <= 0.98f; },
                 [=](float x, float y, float* c) {
                     const float d = Len(x, y);
                     if (d > 0.86f || symbol(x, y)) {
                         c[0] = c[1] = c[2] = 255, c[3] = 255;
                     } else {
                         const float shade = 1.0f - 0.25f * (y + 1) * 0.5f;
                         c[0] = r * shade, c[1] = g * shade, c[2] = b * shade, c[3] = 255;
                     }
                 });
}

}  // namespace

ImageData GenerateImage(const std::string& name) {
    if (name == "white" || name.empty()) {
        ImageData img;
        img.width = img.height = 4;
        img.rgba.assign(4 * 4 * 4, 255);
        return img;
    }
    if (name == "circle") return Paint([](float x, float y) { return Len(x, y) <= 1; }, Solid(255, 255, 255));
    if (name == "ring")
        return Paint([](float x, float y) { return Len(x, y) <= 1 && Len(x, y) >= 0.8f; }, Solid(255, 255, 255));
    if (name == "joystick_back")
        return Paint([](float x, float y) { return Len(x, y) <= 1; },
                     [](float x, float y, float* c) {
                         const bool rim = Len(x, y) > 0.9f;
                         c[0] = c[1] = c[2] = 255, c[3] = rim ? 230.0f : 90.0f;
                     });
    if (name == "joystick_knob")
        return Paint([](float x, float y) { return Len(x, y) <= 1; },
                     [](float x, float y, float* c) {
                         const float l = 235 - 40 * (1 - y) * 0.5f;
                         c[0] = c[1] = c[2] = Len(x, y) > 0.9f ? 180.0f : l, c[3] = 255;
                     });
    if (name == "rounded")
        return Paint(
            [](float x, float y) {
                const float r = 0.3f, ax = std::max(std::abs(x) - (1 - r), 0.0f), ay = std::max(std::abs(y) - (1 - r), 0.0f);
                return Len(ax, ay) <= r;
            },
            Solid(255, 255, 255));
    if (name == "coin")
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
    if (name == "arrow")
        // Points towards its top edge.
        return Paint([](float x, float y) { return InTri(x, y, 0, 0.95f, -0.9f, -0.35f, 0.9f, -0.35f) ||
                                                   InBox(x, y, -0.32f, -0.95f, 0.32f, -0.3f); },
                     Solid(255, 255, 255));
    if (name == "icon_resource")
        return Badge(70, 160, 70, [](float x, float y) {
            // A gem: a diamond over a bar.
            return InTri(x, y, -0.45f, 0.1f, 0.45f, 0.1f, 0, -0.55f) || InTri(x, y, -0.45f, 0.1f, 0.45f, 0.1f, 0, 0.45f);
        });
    if (name == "icon_building")
        return Badge(60, 110, 200, [](float x, float y) {
            // A house: a roof over a wall with a door.
            const bool roof = InTri(x, y, -0.6f, 0.05f, 0.6f, 0.05f, 0, 0.55f);
            const bool wall = InBox(x, y, -0.42f, -0.5f, 0.42f, 0.05f) && !InBox(x, y, -0.12f, -0.5f, 0.12f, -0.12f);
            return roof || wall;
        });
    if (name == "icon_exchange")
        return Badge(220, 150, 30, [](float x, float y) {
            // Two opposite arrows.
            const bool top = InTri(x, y, 0.55f, 0.25f, 0.2f, 0.5f, 0.2f, 0.0f) || InBox(x, y, -0.5f, 0.17f, 0.22f, 0.33f);
            const bool bottom =
                InTri(x, y, -0.55f, -0.25f, -0.2f, 0.0f, -0.2f, -0.5f) || InBox(x, y, -0.22f, -0.33f, 0.5f, -0.17f);
            return top || bottom;
        });
    if (name == "icon_leveling")
        return Badge(170, 60, 190, [](float x, float y) {
            // An upward chevron over a bar: "level up".
            const bool chevron = InTri(x, y, 0, 0.6f, -0.5f, 0.0f, 0.5f, 0.0f) && !InTri(x, y, 0, 0.3f, -0.3f, 0.0f, 0.3f, 0.0f);
            return chevron || InBox(x, y, -0.18f, -0.55f, 0.18f, 0.02f);
        });
    return {};
}

bool LoadPng(const std::filesystem::path& file, ImageData& out) {
    int w = 0, h = 0, n = 0;
    unsigned char* data = stbi_load(file.string().c_str(), &w, &h, &n, 4);
    if (!data) return false;
    out.width = w;
    out.height = h;
    out.rgba.assign(data, data + static_cast<size_t>(w) * h * 4);
    stbi_image_free(data);
    return true;
}

bool WritePng(const std::filesystem::path& file, const ImageData& image) {
    return stbi_write_png(file.string().c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4) != 0;
}

ImageData LoadSpriteImage(const std::filesystem::path& assetsDir, const std::string& name) {
    if (!assetsDir.empty() && !name.empty()) {
        const std::filesystem::path file = assetsDir / "sprites" / (name + ".png");
        std::error_code ec;
        ImageData img;
        if (std::filesystem::exists(file, ec) && LoadPng(file, img)) return img;
    }
    return GenerateImage(name);
}

}  // namespace outpost
