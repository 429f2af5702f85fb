#include "platform/app/CommandLine.h"

#include <charconv>
#include <cmath>
#include <stdexcept>

namespace outpost {

namespace {

double ParseNumber(const std::string& flag, const std::string& text) {
    size_t used = 0;
    double v = 0;
    try {
        v = std::stod(text, &used);
    } catch (...) {
        used = 0;
    }
    if (used != text.size() || !std::isfinite(v)) throw std::invalid_argument(flag + " needs a number, not '" + text + "'");
    return v;
}

uint64_t ParseWhole(const std::string& flag, const std::string& text) {
    uint64_t v = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size())
        throw std::invalid_argument(flag + " needs a whole number, not '" + text + "'");
    return v;
}

}  // namespace

std::string CommandLineUsage() {
    return "usage: outpost [--headless | --offscreen] [--seconds S | --frames N] [--dt SECONDS]\n"
           "               [--seed N] [--prefs PATH] [--scene PATH] [--script PATH] [--dump PATH]\n"
           "               [--screenshot PATH --screenshot-at T] [--print OBJECT_PATH]...\n";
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
            c.dt = static_cast<float>(ParseNumber(flag, value()));
            if (c.dt <= 0 || c.dt > 1) throw std::invalid_argument("--dt must be in (0, 1] seconds");
        } else if (flag == "--seed") c.seed = ParseWhole(flag, value());
        else if (flag == "--prefs") c.prefs = value();
        else if (flag == "--scene") c.scene = value();
        else if (flag == "--script") c.script = value();
        else if (flag == "--dump") c.dump = value();
        else if (flag == "--screenshot") c.screenshot = value();
        else if (flag == "--screenshot-at") c.screenshotAt = static_cast<float>(ParseNumber(flag, value()));
        else if (flag == "--print") c.print.push_back(value());
        else if (flag == "--help" || flag == "-h") c.help = true;
        else throw std::invalid_argument("unknown flag '" + flag + "'");
    }
    if (c.headless && c.offscreen) throw std::invalid_argument("--headless and --offscreen exclude each other");
    if (c.seconds && c.frames) throw std::invalid_argument("give --seconds or --frames, not both");
    return c;
}

}  // namespace outpost
