#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace outpost {

// An RGBA image, rows from the top.
struct ImageData {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    bool Valid() const { return width > 0 && height > 0; }
};

// Sprites and textures by name: "sprites/<name>.png" under the assets folder when there is
// one, else one of the images the engine draws itself ("white", "circle", "ring", "rounded",
// "coin", "arrow", "icon_resource", "icon_building", "icon_exchange", "icon_leveling",
// "joystick_back", "joystick_knob"). Unknown names give an empty image.
ImageData LoadSpriteImage(const std::filesystem::path& assetsDir, const std::string& name);
ImageData GenerateImage(const std::string& name);
bool LoadPng(const std::filesystem::path& file, ImageData& out);
bool WritePng(const std::filesystem::path& file, const ImageData& image);

}  // namespace outpost
