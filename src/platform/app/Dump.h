#pragma once

#include <filesystem>

#include <nlohmann/json.hpp>

namespace outpost {

class World;

// A snapshot of the run for tests and scripts: time, engine settings, every object with its
// components' state, and the preference store (format: docs/headless.md).
nlohmann::json DumpWorld(World& world);
// Writes it; returns false (and says why on stderr) when the file cannot be written.
bool WriteDump(World& world, const std::filesystem::path& file);

}  // namespace outpost
