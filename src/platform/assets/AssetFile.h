#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace outpost {

// The largest file the game reads whole (scenes, templates, config, fonts, images, sounds).
inline constexpr size_t kMaxAssetBytes = size_t(64) << 20;

// Every file the game reads as an asset goes through here. It reads with SDL_RWops, which
// on Android finds a relative path among the assets packaged in the APK and an absolute
// one in the file system, and on the desktop reads the file system; so the rest of the
// engine never opens an asset itself.
//
// Reads the whole file into `bytes`. On failure returns false and says why in `error`
// ("cannot be read: ...", "is larger than ..."), without the file's name.
bool ReadAssetFile(const std::filesystem::path& file, std::string& bytes, std::string& error,
                   size_t maxBytes = kMaxAssetBytes);
// Whether the file can be opened for reading.
bool AssetFileExists(const std::filesystem::path& file);

}  // namespace outpost
