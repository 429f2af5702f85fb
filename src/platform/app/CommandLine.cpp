#include "platform/app/CommandLine.h"

#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>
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
           "               [--developer] [--autopilot [--levels N]] [--memory-log PATH] [--watchdog]\n"
           "               [--chaos] [--record SCRIPT]\n";
}

CommandLine ParseCommandLine(int argc, char** argv) {
    CommandLine c;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::invalid_argument(flag + " needs a value");
            return argv[++i];
        };
        if (flag == "--headless") c.headless = true;
        else if (flag == "--offscreen") c.offscreen = true;
        else if (flag == "--seconds") {
            c.seconds = ParseNumber(flag, value());
            if (*c.seconds < 0) throw std::invalid_argument("--seconds cannot be negative");
        } else if (flag == "--frames") c.frames = ParseWhole(flag, value());
        else if (flag == "--dt") {
            const double dt = ParseNumber(flag, value());
            // checked before it becomes a float, and again after: a tiny one rounds to 0
            if (dt <= 0 || dt > 1 || static_cast<float>(dt) <= 0)
                throw std::invalid_argument("--dt must be in (0, 1] seconds");
            c.dt = static_cast<float>(dt);
            c.dtGiven = true;
        } else if (flag == "--seed") c.seed = ParseWhole(flag, value());
        else if (flag == "--prefs") c.prefs = value();
        else if (flag == "--scene") c.scene = value();
        else if (flag == "--script") c.script = value();
        else if (flag == "--dump") c.dump = value();
        else if (flag == "--screenshot") c.screenshot = value();
        else if (flag == "--screenshot-at") c.screenshotAt = ParseFloat(flag, value());
        else if (flag == "--print") c.print.push_back(value());
        else if (flag == "--developer") c.developer = true;
        else if (flag == "--autopilot") c.autopilot = true;
        else if (flag == "--watchdog") c.watchdog = true;
        else if (flag == "--chaos") c.chaos = true;
        else if (flag == "--record") c.record = value();
        else if (flag == "--levels") {
            c.levels = ParseWhole(flag, value());
            if (*c.levels == 0) throw std::invalid_argument("--levels needs at least 1");
        } else if (flag == "--memory-log") c.memoryLog = value();
        else if (flag == "--help" || flag == "-h") c.help = true;
        else throw std::invalid_argument("unknown flag '" + flag + "'");
    }
    if (c.headless && c.offscreen) throw std::invalid_argument("--headless and --offscreen exclude each other");
    if (c.levels && !c.autopilot) throw std::invalid_argument("--levels is for --autopilot");
    if (c.chaos && !c.autopilot) throw std::invalid_argument("--chaos is for --autopilot");
    if (!c.record.empty() && !c.autopilot) throw std::invalid_argument("--record is for --autopilot");
    if (!c.memoryLog.empty() && !c.headless) throw std::invalid_argument("--memory-log is for --headless");
    if (c.seconds && c.frames) throw std::invalid_argument("give --seconds or --frames, not both");
    if (!c.frames && !FramesOf(c.seconds.value_or(kDefaultSeconds), c.dt))
        throw std::invalid_argument(fmt::format("--seconds {} at --dt {} is more frames than a run can count",
                                                c.seconds.value_or(kDefaultSeconds), c.dt));
    return c;
}

}  // namespace outpost
