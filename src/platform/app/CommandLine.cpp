#include "platform/app/CommandLine.h"

#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <stdexcept>
#include <string_view>

#include <fmt/format.h>

namespace outpost {

namespace {

constexpr double kDefaultSeconds = 5;  // of a headless run given neither --seconds nor --frames

// Whether the whole text is a decimal number: an optional minus, digits with an optional
// point (at least one digit on either side), an optional exponent. No spaces, plus, hex, inf or nan.
bool IsDecimalNumber(std::string_view t) {
    size_t i = 0;
    auto digits = [&] {
        const size_t from = i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i;
        return i - from;
    };
    if (i < t.size() && t[i] == '-') ++i;
    size_t mantissa = digits();
    if (i < t.size() && t[i] == '.') {
        ++i;
        mantissa += digits();
    }
    if (mantissa == 0) return false;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == t.size();
}

// The whole text must be a decimal number that fits a double; an empty text is not one.
// strtod_l in the "C" locale reads it (libc++ has no floating-point std::from_chars), correctly
// rounded whatever locale the process runs in.
double ParseNumber(const std::string& flag, const std::string& text) {
    const auto refuse = [&] { return std::invalid_argument(flag + " needs a number, not '" + text + "'"); };
    if (!IsDecimalNumber(text)) throw refuse();
    const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t{});
    if (c == locale_t{}) throw std::runtime_error("cannot make the C locale to read " + flag);
    errno = 0;
    char* stop = nullptr;
    const double v = strtod_l(text.c_str(), &stop, c);
    // Beyond a double either way; a tiny (subnormal) number also raises ERANGE but is one.
    const bool range = errno == ERANGE && (v == 0 || !std::isfinite(v));
    freelocale(c);
    if (range || stop != text.c_str() + text.size() || !std::isfinite(v)) throw refuse();
    return v;
}

uint64_t ParseWhole(const std::string& flag, const std::string& text) {
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size())
        throw std::invalid_argument(flag + " needs a whole number, not '" + text + "'");
    return v;
}

// A number that is stored as a float: beyond the float range it cannot be one.
float ParseFloat(const std::string& flag, const std::string& text) {
    const double v = ParseNumber(flag, text);
    if (std::abs(v) > std::numeric_limits<float>::max())
        throw std::invalid_argument(flag + " is out of range: '" + text + "'");
    return static_cast<float>(v);
}

// The frames that `seconds` of `dt` each take; nullopt when that count is beyond 64 bits.
std::optional<uint64_t> FramesOf(double seconds, float dt) {
    const double frames = std::ceil(seconds / dt - 1e-9);
    if (!(frames < 18446744073709551616.0)) return std::nullopt;  // 2^64
    return frames <= 0 ? 0 : static_cast<uint64_t>(frames);
}

}  // namespace

uint64_t CommandLine::HeadlessFrames() const {
    if (frames) return *frames;
    return FramesOf(seconds.value_or(kDefaultSeconds), dt).value_or(0);  // the parser refused what does not fit
}

std::string CommandLineUsage() {
    return "usage: outpost [--headless | --offscreen] [--seconds S | --frames N] [--dt SECONDS]\n"
           "               [--seed N] [--prefs PATH] [--scene PATH] [--script PATH] [--dump PATH]\n"
           "               [--screenshot PATH --screenshot-at T] [--print OBJECT_PATH]...\n"
           "               [--developer] [--autopilot [--levels N] [--chaos] [--record-script SCRIPT]]\n"
           "               [--memory-log PATH] [--watchdog] [--record FILE] [--bug-report DIR]\n"
           "       outpost --replay FILE [--headless | --offscreen [--frames-to DIR [--frames-every N] [--frames-from S]]]\n"
           "               [--dump PATH] [--print OBJECT_PATH]...\n";
}

namespace {

// One flag: its name, whether a value follows it, and what it sets. A new flag is one row here
// and, if it does nothing in some mode, one rule in kModeRules below.
struct FlagRow {
    const char* name;
    bool takesValue;
    void (*apply)(CommandLine& c, const std::string& flag, const std::string& value);
};

// A path flag's value: never empty (a value that is itself a flag is refused for every flag).
std::filesystem::path PathValue(const std::string& flag, const std::string& value) {
    if (value.empty()) throw std::invalid_argument(flag + " needs a path, not ''");
    return value;
}

const FlagRow kFlags[] = {
    {"--headless", false, [](CommandLine& c, const std::string&, const std::string&) { c.headless = true; }},
    {"--offscreen", false, [](CommandLine& c, const std::string&, const std::string&) { c.offscreen = true; }},
    {"--seconds", true,
     [](CommandLine& c, const std::string& f, const std::string& v) {
         c.seconds = ParseNumber(f, v);
         if (*c.seconds < 0) throw std::invalid_argument("--seconds cannot be negative");
     }},
    {"--frames", true, [](CommandLine& c, const std::string& f, const std::string& v) { c.frames = ParseWhole(f, v); }},
    {"--dt", true,
     [](CommandLine& c, const std::string& f, const std::string& v) {
         const double dt = ParseNumber(f, v);
         // checked before it becomes a float, and again after: a tiny one rounds to 0
         if (dt <= 0 || dt > 1 || static_cast<float>(dt) <= 0)
             throw std::invalid_argument("--dt must be in (0, 1] seconds");
         c.dt = static_cast<float>(dt);
         c.dtGiven = true;
     }},
    {"--seed", true, [](CommandLine& c, const std::string& f, const std::string& v) { c.seed = ParseWhole(f, v); }},
    {"--prefs", true, [](CommandLine& c, const std::string&, const std::string& v) { c.prefs = v; }},
    {"--scene", true, [](CommandLine& c, const std::string&, const std::string& v) { c.scene = v; }},
    {"--script", true, [](CommandLine& c, const std::string&, const std::string& v) { c.script = v; }},
    {"--dump", true, [](CommandLine& c, const std::string&, const std::string& v) { c.dump = v; }},
    {"--screenshot", true, [](CommandLine& c, const std::string&, const std::string& v) { c.screenshot = v; }},
    {"--screenshot-at", true,
     [](CommandLine& c, const std::string& f, const std::string& v) {
         c.screenshotAt = ParseFloat(f, v);
         c.screenshotAtGiven = true;
     }},
    {"--print", true, [](CommandLine& c, const std::string&, const std::string& v) { c.print.push_back(v); }},
    {"--developer", false, [](CommandLine& c, const std::string&, const std::string&) { c.developer = true; }},
    {"--autopilot", false, [](CommandLine& c, const std::string&, const std::string&) { c.autopilot = true; }},
    {"--watchdog", false, [](CommandLine& c, const std::string&, const std::string&) { c.watchdog = true; }},
    {"--chaos", false, [](CommandLine& c, const std::string&, const std::string&) { c.chaos = true; }},
    {"--record-script", true,
     [](CommandLine& c, const std::string& f, const std::string& v) { c.recordScript = PathValue(f, v); }},
    {"--levels", true,
     [](CommandLine& c, const std::string& f, const std::string& v) {
         c.levels = ParseWhole(f, v);
         if (*c.levels == 0) throw std::invalid_argument("--levels needs at least 1");
     }},
    {"--memory-log", true, [](CommandLine& c, const std::string&, const std::string& v) { c.memoryLog = v; }},
    {"--record", true, [](CommandLine& c, const std::string& f, const std::string& v) { c.record = PathValue(f, v); }},
    {"--replay", true, [](CommandLine& c, const std::string& f, const std::string& v) { c.replay = PathValue(f, v); }},
    {"--frames-to", true,
     [](CommandLine& c, const std::string& f, const std::string& v) { c.framesTo = PathValue(f, v); }},
    {"--frames-every", true,
     [](CommandLine& c, const std::string& f, const std::string& v) {
         c.framesEvery = ParseWhole(f, v);
         if (c.framesEvery == 0) throw std::invalid_argument("--frames-every needs at least 1");
     }},
    {"--frames-from", true,
     [](CommandLine& c, const std::string& f, const std::string& v) {
         c.framesFrom = ParseNumber(f, v);
         if (c.framesFrom < 0) throw std::invalid_argument("--frames-from cannot be negative");
     }},
    {"--bug-report", true,
     [](CommandLine& c, const std::string& f, const std::string& v) { c.bugReport = PathValue(f, v); }},
    {"--help", false, [](CommandLine& c, const std::string&, const std::string&) { c.help = true; }},
    {"-h", false, [](CommandLine& c, const std::string&, const std::string&) { c.help = true; }},
};

// A flag that would do nothing in the run the other flags make is refused, rather than
// silently dropped: the run would not be the one that was asked for.
struct ModeRule {
    bool (*breaks)(const CommandLine& c);
    const char* message;
};

const ModeRule kModeRules[] = {
    {[](const CommandLine& c) { return c.headless && c.offscreen; }, "--headless and --offscreen exclude each other"},
    {[](const CommandLine& c) { return c.seconds && c.frames; }, "give --seconds or --frames, not both"},
    {[](const CommandLine& c) { return c.levels && !c.autopilot; }, "--levels is for --autopilot"},
    {[](const CommandLine& c) { return c.chaos && !c.autopilot; }, "--chaos is for --autopilot"},
    {[](const CommandLine& c) { return !c.recordScript.empty() && !c.autopilot; }, "--record-script is for --autopilot"},
    {[](const CommandLine& c) { return !c.memoryLog.empty() && !c.headless; }, "--memory-log is for --headless"},
    {[](const CommandLine& c) { return !c.screenshot.empty() && c.headless; },
     "--screenshot draws a picture, which --headless does not; use --offscreen"},
    {[](const CommandLine& c) { return c.screenshotAtGiven && c.screenshot.empty(); },
     "--screenshot-at is for --screenshot"},
    {[](const CommandLine& c) { return !c.framesTo.empty() && c.replay.empty(); }, "--frames-to is for --replay"},
    {[](const CommandLine& c) { return !c.framesTo.empty() && c.headless; },
     "--frames-to needs a drawing run: --offscreen or a window"},
};

}  // namespace

CommandLine ParseCommandLine(int argc, char** argv) {
    CommandLine c;
    std::set<std::string> given;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        const FlagRow* row = nullptr;
        for (const FlagRow& r : kFlags)
            if (flag == r.name) row = &r;
        if (!row) throw std::invalid_argument("unknown flag '" + flag + "'");
        given.insert(flag);
        std::string value;
        if (row->takesValue) {
            if (i + 1 >= argc) throw std::invalid_argument(flag + " needs a value");
            value = argv[++i];
            // "--print --headless" is a forgotten value, not an object named "--headless". A
            // path that really starts with two dashes is written "./--name".
            if (value.rfind("--", 0) == 0)
                throw std::invalid_argument(flag + " needs a value, not the flag '" + value + "'");
        }
        row->apply(c, flag, value);
    }
    for (const ModeRule& rule : kModeRules)
        if (rule.breaks(c)) throw std::invalid_argument(rule.message);
    if (!c.replay.empty()) {
        // A recording brings its own seed, frame times, store and input, and lasts as long as
        // it does. (--scene gives the scene of a recording made on one outside the assets.)
        for (const char* own : {"--seed", "--dt", "--prefs", "--script", "--autopilot", "--developer",
                                "--seconds", "--frames", "--record", "--screenshot", "--screenshot-at", "--bug-report"})
            if (given.count(own))
                throw std::invalid_argument(std::string(own) + " does nothing in a replay: the recording decides");
    }
    for (const char* option : {"--frames-every", "--frames-from"})
        if (given.count(option) && c.framesTo.empty())
            throw std::invalid_argument(std::string(option) + " is for --frames-to");
    if (!c.frames && !FramesOf(c.seconds.value_or(kDefaultSeconds), c.dt))
        throw std::invalid_argument(fmt::format("--seconds {} at --dt {} is more frames than a run can count",
                                                c.seconds.value_or(kDefaultSeconds), c.dt));
    return c;
}

}  // namespace outpost
