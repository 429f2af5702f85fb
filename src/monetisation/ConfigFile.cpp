/*
 * Loads a configuration file into JSON and turns collected problems into one start-up error.
 * Callers add their own field problems to the same list.
 */
#include "monetisation/ConfigFile.h"

#include "platform/assets/AssetFile.h"
#include "platform/core/JsonFile.h"
#include "platform/scene/SceneError.h"

namespace outpost {

bool ReadConfigJson(const std::string& file, nlohmann::json& out, std::vector<std::string>& problems) {
    std::string text, error;
    // On failure `out` keeps its earlier value.
    if (!ReadAssetFile(file, text, error)) {
        problems.push_back("the file " + error);
        return false;
    }
    try {
        out = ParseJson(text, file);
    } catch (const JsonFileError& e) {
        // A byte position of zero marks the nesting limit, not a syntax error.
        problems.push_back(e.byte ? "the file is not valid JSON (at byte " + std::to_string(e.byte) + ")"
                                  : "the file nests lists and objects too deep");
        return false;
    }
    return true;
}

void RequireNoProblems(const std::string& file, const std::vector<std::string>& problems) {
    if (problems.empty()) return;
    std::string all;
    // Two problems a and b become "file: a; b".
    for (const std::string& p : problems) all += (all.empty() ? "" : "; ") + p;
    throw SceneError(file + ": " + all);
}

}  // namespace outpost
