#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "../TestWorld.h"
#include "platform/render/Images.h"

namespace outpost::testing {
namespace {

struct Coverage {
    int clear = 0, partial = 0, solid = 0;
    double r = 0, g = 0, b = 0;  // mean colour of the fully covered pixels
    bool allWhite = true;        // every covered pixel is pure white
    double Fraction() const { return double(partial + solid) / (clear + partial + solid); }
};

Coverage Measure(const ImageData& img) {
    Coverage c;
    for (size_t i = 0; i + 3 < img.rgba.size(); i += 4) {
        const uint8_t* p = &img.rgba[i];
        if (p[3] == 0) {
            ++c.clear;
            continue;
        }
        if (p[0] != 255 || p[1] != 255 || p[2] != 255) c.allWhite = false;
        if (p[3] < 255) {
            ++c.partial;
            continue;
        }
        ++c.solid;
        c.r += p[0], c.g += p[1], c.b += p[2];
    }
    if (c.solid) c.r /= c.solid, c.g /= c.solid, c.b /= c.solid;
    return c;
}

// Hue in degrees (0 red, 60 yellow, 120 green) of an RGB colour.
double Hue(double r, double g, double b) {
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    if (d <= 0) return 0;
    double h = mx == r ? std::fmod((g - b) / d, 6.0) : (mx == g ? (b - r) / d + 2 : (r - g) / d + 4);
    h *= 60;
    return h < 0 ? h + 360 : h;
}

TEST(GeneratedImages, EveryListedNameDrawsAndNamesAreUnique) {
    const std::vector<std::string> names = GeneratedImageNames();
    ASSERT_FALSE(names.empty());
    std::set<std::string> seen;
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(seen.insert(name).second) << "listed twice";
        const ImageData img = GenerateImage(name);
        ASSERT_TRUE(img.Valid());
        EXPECT_EQ(img.rgba.size(), static_cast<size_t>(img.width) * img.height * 4);
    }
    EXPECT_FALSE(GenerateImage("icon_no_such_thing").Valid());
    const ImageData fallback = GenerateImage("");
    ASSERT_TRUE(fallback.Valid());
    EXPECT_EQ(Measure(fallback).solid, fallback.width * fallback.height) << "an empty name draws plain white";
}

// The settings toggles are white so the UI tint colours them; the counters carry their own colour,
// checked by the hue of their solid pixels (the mean over the whole icon, marks included).
TEST(GeneratedImages, IconsAreSoftEdgedShapesInTheirColours) {
    struct Case {
        const char* name;
        bool white;
        double hueMin, hueMax;  // for coloured icons; a range past 360 wraps round through red
    };
    const Case cases[] = {
        {"icon_settings", true, 0, 0},      {"icon_sound_on", true, 0, 0},
        {"icon_sound_off", true, 0, 0},     {"icon_vibration_on", true, 0, 0},
        {"icon_vibration_off", true, 0, 0}, {"icon_money", false, 35, 55},
        {"icon_wood", false, 15, 40},       {"icon_army", false, 65, 110},
        {"icon_health", false, 340, 375},
    };
    const std::vector<std::string> listed = GeneratedImageNames();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(std::find(listed.begin(), listed.end(), c.name), listed.end()) << "missing from the list";
        const ImageData img = GenerateImage(c.name);
        ASSERT_TRUE(img.Valid());
        EXPECT_GE(img.width, 64) << "too coarse to stay sharp on a 120 px button";
        const Coverage cov = Measure(img);
        EXPECT_GT(cov.clear, 0) << "needs a transparent background";
        EXPECT_GT(cov.solid, 0);
        EXPECT_GT(cov.partial, 0) << "edges should be anti-aliased";
        EXPECT_GT(cov.Fraction(), 0.12) << "too little drawn to read at small sizes";
        EXPECT_LT(cov.Fraction(), 0.85) << "a filled square, not a shape";
        if (c.white) {
            EXPECT_TRUE(cov.allWhite) << "a tinted icon must be pure white where it is drawn";
        } else {
            EXPECT_FALSE(cov.allWhite);
            double hue = Hue(cov.r, cov.g, cov.b);
            if (c.hueMax > 360 && hue < c.hueMax - 360) hue += 360;
            EXPECT_GE(hue, c.hueMin) << cov.r << "," << cov.g << "," << cov.b;
            EXPECT_LE(hue, c.hueMax) << cov.r << "," << cov.g << "," << cov.b;
        }
    }
}

int AlphaAt(const ImageData& img, int x, int y) {
    return img.rgba[(static_cast<size_t>(y) * img.width + x) * 4 + 3];
}

TEST(GeneratedImages, OnAndOffTogglesDifferButShareTheirSymbol) {
    struct Pair {
        const char* on;
        const char* off;
        double sharedUpTo;  // columns left of this share of the width are the same in both (the speaker)
    };
    for (const Pair& p : {Pair{"icon_sound_on", "icon_sound_off", 0.42},
                          Pair{"icon_vibration_on", "icon_vibration_off", 0}}) {
        SCOPED_TRACE(p.on);
        const ImageData on = GenerateImage(p.on), off = GenerateImage(p.off);
        ASSERT_TRUE(on.Valid() && off.Valid());
        ASSERT_EQ(on.width, off.width);
        ASSERT_EQ(on.height, off.height);
        int differing = 0, sharedMismatch = 0;
        for (int y = 0; y < on.height; ++y)
            for (int x = 0; x < on.width; ++x) {
                const int d = std::abs(AlphaAt(on, x, y) - AlphaAt(off, x, y));
                if (d > 128) ++differing;
                if (x < p.sharedUpTo * on.width && d != 0) ++sharedMismatch;
            }
        EXPECT_GT(differing, on.width * on.height / 20) << "on and off must be told apart at a glance";
        EXPECT_EQ(sharedMismatch, 0);
    }
}

// The vibration marks stand on both sides of the phone, and the gear, heart and helmet are drawn
// symmetric; a slip in the mirroring shows as marks on one side only.
TEST(GeneratedImages, SymmetricIconsAreMirrorImages) {
    for (const char* name : {"icon_vibration_on", "icon_settings", "icon_health", "icon_army"}) {
        SCOPED_TRACE(name);
        const ImageData img = GenerateImage(name);
        ASSERT_TRUE(img.Valid());
        int mismatched = 0;
        for (int y = 0; y < img.height; ++y)
            for (int x = 0; x < img.width / 2; ++x)
                if (std::abs(AlphaAt(img, x, y) - AlphaAt(img, img.width - 1 - x, y)) > 20) ++mismatched;
        EXPECT_EQ(mismatched, 0);
    }
}

TEST(GeneratedImages, APngInTheAssetsOverridesTheDrawnSprite) {
    TempDir dir;
    std::filesystem::create_directories(dir / "sprites");
    ImageData red;
    red.width = red.height = 2;
    red.rgba = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
    ASSERT_TRUE(WritePng(dir / "sprites" / "icon_settings.png", red));

    const ImageData loaded = LoadSpriteImage(dir.path(), "icon_settings");
    EXPECT_EQ(loaded.width, 2);
    EXPECT_EQ(loaded.rgba, red.rgba);
    const ImageData drawn = LoadSpriteImage(dir.path(), "icon_sound_on");
    EXPECT_EQ(drawn.rgba, GenerateImage("icon_sound_on").rgba) << "no file: the engine draws it";
}

// Collects every "sprite" a scene file names, at any depth.
void CollectSprites(const nlohmann::json& j, std::set<std::string>& out) {
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it.key() == "sprite" && it.value().is_string()) out.insert(it.value().get<std::string>());
            CollectSprites(it.value(), out);
        }
    } else if (j.is_array()) {
        for (const auto& v : j) CollectSprites(v, out);
    }
}

// A sprite that is neither drawn nor shipped shows as a plain white square in the level.
TEST(GeneratedImages, EverySpriteTheLevelSceneNamesExists) {
    const std::filesystem::path assets = OUTPOST_ASSETS;
    std::ifstream in(assets / "scenes" / "main.json");
    ASSERT_TRUE(in) << "no level scene";
    const nlohmann::json scene = nlohmann::json::parse(in, nullptr, true, /*ignore_comments=*/true);
    std::set<std::string> sprites;
    CollectSprites(scene, sprites);
    EXPECT_TRUE(sprites.count("icon_settings"));
    for (const std::string& name : sprites) EXPECT_TRUE(LoadSpriteImage(assets, name).Valid()) << name;
}

}  // namespace
}  // namespace outpost::testing
