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
// one, else one of the images the engine draws itself:
//   shapes      "white", "circle", "ring", "rounded", "arrow", "joystick_back", "joystick_knob"
//   guidance    "icon_resource", "icon_building", "icon_exchange", "icon_leveling" (round badges)
//   settings    "icon_settings", "icon_sound_on", "icon_sound_off", "icon_vibration_on",
//               "icon_vibration_off" (white, for the UI's tint to colour)
//   counters    "coin", "icon_money", "icon_wood", "icon_army", "icon_health" (in their own colours)
//   unit kinds  "icon_unit_melee", "icon_unit_sniper", "icon_unit_rocket", "icon_unit_tank",
//               "icon_unit_hummer", "icon_unit_turret", "icon_unit_airplane", "icon_unit_helicopter"
//               (white silhouettes on an olive badge)
// Unknown names give an empty image; an empty name gives "white".
ImageData LoadSpriteImage(const std::filesystem::path& assetsDir, const std::string& name);
ImageData GenerateImage(const std::string& name);
// The names GenerateImage draws, in a fixed order.
std::vector<std::string> GeneratedImageNames();
bool LoadPng(const std::filesystem::path& file, ImageData& out);
// Writes a PNG as an output file (regular, owner-only: platform/core/PrivateFiles.h); false,
// with why in `error` when asked for, when it is not written whole.
bool WritePng(const std::filesystem::path& file, const ImageData& image, std::string* error = nullptr);

}  // namespace outpost
