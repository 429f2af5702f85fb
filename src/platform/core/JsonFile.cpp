#include "platform/core/JsonFile.h"

namespace outpost {

namespace {

struct TooDeep {};

}  // namespace

nlohmann::json ParseJson(std::string_view text, const std::string& fileName, int maxDepth, bool comments) {
    using nlohmann::json;
    // The callback sees each list and object as it opens, with the number of containers
    // around it; rejecting there stops the parser before it nests any further.
    const char* const begin = text.data();
    const json::parser_callback_t limit = [maxDepth](int depth, json::parse_event_t event, json&) {
        if ((event == json::parse_event_t::object_start || event == json::parse_event_t::array_start) &&
            depth >= maxDepth)
            throw TooDeep{};
        return true;
    };
    try {
        return json::parse(begin, begin + text.size(), limit, /*allow_exceptions=*/true, /*ignore_comments=*/comments);
    } catch (const TooDeep&) {
        throw JsonFileError(
            fileName + ": lists and objects nest deeper than " + std::to_string(maxDepth) + " levels", 0, true);
    } catch (const json::parse_error& e) {
        throw JsonFileError(fileName + ": not valid JSON: " + e.what(), e.byte);
    } catch (const json::exception& e) {  // a number too large for a double
        throw JsonFileError(fileName + ": not valid JSON: " + e.what(), 0);
    }
}

}  // namespace outpost
