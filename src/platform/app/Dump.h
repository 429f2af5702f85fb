#pragma once

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace outpost {

class World;

// A snapshot of the run for tests and scripts: time, engine settings, every object with its
// components' state, and the preference store (format: docs/headless.md). A number that is not
// finite is spelt as a string (see DumpedNumber).
nlohmann::json DumpWorld(World& world);
// A number of a dump as it was: JSON has no infinity or NaN, so a dump spells them as the
// strings "Infinity", "-Infinity" and "NaN". Throws std::invalid_argument on anything else.
double DumpedNumber(const nlohmann::json& value);
// Writes it to an output file (regular, owner-only: platform/core/PrivateFiles.h); returns
// false (and says why on stderr) when the file cannot be written.
bool WriteDump(World& world, const std::filesystem::path& file);
// `--print`: the UI text of each object at the end of a run, "Canvas/Top/LevelText: Level 1".
void PrintTexts(World& world, const std::vector<std::string>& paths, std::ostream& out);

}  // namespace outpost
