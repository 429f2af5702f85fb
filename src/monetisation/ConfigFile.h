#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace outpost {

// The build configuration files (config/*.json) are read whole and parsed as JSON with
// comments. A file that cannot be read or parsed adds one problem ("the file ...") and gives
// false; the parser's message is left out, as it may quote the values around the fault.
bool ReadConfigJson(const std::string& file, nlohmann::json& out, std::vector<std::string>& problems);

// At start-up: a SceneError naming the file and every problem, if there is any, so that the
// app stops (exit 1) instead of running a build with broken configuration.
void RequireNoProblems(const std::string& file, const std::vector<std::string>& problems);

}  // namespace outpost
