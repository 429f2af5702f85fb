/*
 * Logs the process's memory against the run's clock. Open gets the file, Sample is called after
 * each frame and decides whether a minute's mark has been passed, and Write reads the kernel's
 * figures and appends one line. Until a file is open, Sample does nothing.
 */
#include "platform/app/MemoryLog.h"

#include <charconv>
#include <cstring>
#include <fstream>
#include <unistd.h>
#include <iostream>

#include <nlohmann/json.hpp>

#include "platform/core/PrivateFiles.h"

namespace outpost {

namespace {

// "VmRSS:\t   81234 kB" -> 81234
std::optional<int64_t> StatusKiB(const std::string& line, const char* field) {
    // The colon has to follow the name at once, so a longer field that begins the same way does
    // not match. from_chars stops at the space before "kB", which leaves the bare number.
    const size_t n = std::strlen(field);
    if (line.compare(0, n, field) != 0 || line.size() <= n || line[n] != ':') return std::nullopt;
    const size_t at = line.find_first_not_of(" \t", n + 1);
    if (at == std::string::npos) return std::nullopt;
    int64_t value = 0;
    if (std::from_chars(line.data() + at, line.data() + line.size(), value).ec != std::errc()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<MemoryUse> ReadMemoryUse() {
    std::ifstream in("/proc/self/status");
    if (!in) return std::nullopt;
    MemoryUse use;
    bool rss = false, peak = false;
    for (std::string line; std::getline(in, line) && !(rss && peak);) {
        if (auto v = StatusKiB(line, "VmRSS")) use.residentKiB = *v, rss = true;
        if (auto v = StatusKiB(line, "VmHWM")) use.peakKiB = *v, peak = true;
    }
    // Both figures or none: a caller never gets a real value beside a zero that only means "not
    // found".
    if (!rss || !peak) return std::nullopt;
    return use;
}

MemoryLog::~MemoryLog() {
    if (fd_ >= 0) ::close(fd_);
}

bool MemoryLog::Open(const std::filesystem::path& file, Label label) {
    file_ = file;
    label_ = std::move(label);
    if (fd_ >= 0) ::close(fd_);
    std::string error;
    fd_ = OpenOutputFile(file, /*append=*/true, error);
    if (fd_ < 0) {
        std::cerr << "outpost: " << file.string() << ": the memory log cannot be written\n";
        return false;
    }
    return true;
}

void MemoryLog::Sample(double seconds, uint64_t frame) {
    if (fd_ < 0) return;
    // Minutes are counted whole from the run's clock, so a log of N minutes has N lines
    // whatever the frame time.
    while (double(written_ + 1) * kInterval <= seconds + 1e-6) {
        // Counted before the write, so the line carries the mark just passed. A first call at 125
        // s writes the lines for 60 and 120, both with the current frame, and the next is due at
        // 180.
        ++written_;
        Write(double(written_) * kInterval, frame);
    }
}

void MemoryLog::Write(double seconds, uint64_t frame) {
    const std::optional<MemoryUse> use = ReadMemoryUse();
    nlohmann::ordered_json line = {{"t", seconds},
                                   {"frame", frame},
                                   {"rssKiB", use ? use->residentKiB : 0},
                                   {"peakKiB", use ? use->peakKiB : 0}};
    if (label_)
        if (std::string label = label_(); !label.empty()) line["label"] = std::move(label);
    // One write a line, straight to the file: a run that is killed keeps the minutes it logged.
    std::string error;
    // The write is tried for every line, even after a failure; failed_ only keeps the message from
    // being repeated.
    if (!WriteAll(fd_, line.dump() + '\n', error) && !failed_) {
        failed_ = true;
        std::cerr << "outpost: " << file_.string() << ": the memory log " << error << "\n";
    }
}

}  // namespace outpost
