#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace outpost {

// The navigation mesh cache file: "ONAV", the format version, the hash of the inputs the
// mesh was built from, the payload's size and checksum, then the payload, one Detour tile.
// The file lives in the user data folder, where anything may have happened to it, so
// nothing in it is trusted until it has been checked whole.
namespace NavMeshCache {

inline constexpr uint32_t kVersion = 2;
inline constexpr size_t kMaxPayload = size_t(64) << 20;

// The file's bytes for a payload built from inputs of `inputsHash`.
std::string Encode(uint64_t inputsHash, const std::vector<uint8_t>& payload);
// The payload of a cache file for inputs of `inputsHash`; false with the reason in `problem`
// when the file is for other inputs, of another version, damaged or not a Detour tile this
// game would build.
bool Decode(const std::string& file, uint64_t inputsHash, std::vector<uint8_t>& payload, std::string& problem);
// Whether `data` is one Detour tile whose every count, offset and index stays inside it, so
// Detour can take it without reading or writing past its end.
bool CheckTile(const uint8_t* data, size_t size, std::string& problem);

}  // namespace NavMeshCache

}  // namespace outpost
