#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace outpost {

// The process's memory as the kernel counts it (/proc/self/status): resident now (VmRSS) and
// the most it has been resident (VmHWM), in KiB. Empty where the system does not say.
struct MemoryUse {
    int64_t residentKiB = 0;
    int64_t peakKiB = 0;
};
std::optional<MemoryUse> ReadMemoryUse();

// `--memory-log PATH`: a headless run appends one JSON line per minute of the run's clock,
//   {"t":120.0,"frame":7200,"rssKiB":81234,"peakKiB":90210,"label":"level 3"}
// the minute's mark in seconds, the frame count, resident memory and its peak, and the label
// the game gives the moment (none when it gives none).
class MemoryLog {
public:
    using Label = std::function<std::string()>;

    MemoryLog() = default;
    MemoryLog(const MemoryLog&) = delete;
    MemoryLog& operator=(const MemoryLog&) = delete;
    ~MemoryLog();

    // Opens `file` for appending (an output file: docs/headless.md); false (said once on
    // stderr) when it cannot be.
    bool Open(const std::filesystem::path& file, Label label = {});
    // Whether a line could not be written (said once on stderr): the run ends with an error.
    bool Failed() const { return failed_; }
    // After each frame: `seconds` of the run so far, `frame` the frame count.
    void Sample(double seconds, uint64_t frame);

    static constexpr double kInterval = 60;

private:
    void Write(double seconds, uint64_t frame);

    int fd_ = -1;
    std::filesystem::path file_;
    Label label_;
    uint64_t written_ = 0;
    bool failed_ = false;
};

}  // namespace outpost
