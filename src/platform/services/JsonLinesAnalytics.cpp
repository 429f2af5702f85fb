/*
 * Turns each analytics event into a line of JSON as it is reported and buffers it until a send
 * appends the lines to a file, or to a list in memory when there is no folder. An explicit
 * request, going to the background and the destructor all send through the same method. A send
 * removes from the buffer only the lines the file took whole, so the rest go out with the next
 * one.
 */
#include "platform/services/JsonLinesAnalytics.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/core/PrivateFiles.h"

namespace outpost {

namespace fs = std::filesystem;

JsonLinesAnalytics::JsonLinesAnalytics(fs::path userDataDir, Clock clock)
    : dir_(std::move(userDataDir)), clock_(std::move(clock)) {
    // Calling an empty std::function throws, so ReportEvent relies on a clock being set here.
    if (!clock_) clock_ = [] { return std::chrono::system_clock::now(); };
}

JsonLinesAnalytics::~JsonLinesAnalytics() { SendEventsBuffer(); }

fs::path JsonLinesAnalytics::FilePath() const { return dir_.empty() ? fs::path() : dir_ / kFileName; }

std::string JsonLinesAnalytics::FormatLine(const std::string& name, const AnalyticsParams& params,
                                           std::chrono::system_clock::time_point when) {
    nlohmann::ordered_json line;
    line["event"] = name;
    nlohmann::ordered_json p = nlohmann::ordered_json::object();
    for (const auto& [key, value] : params.Entries()) {
        if (const auto* s = std::get_if<std::string>(&value))
            p[key] = *s;
        else
            p[key] = std::get<int32_t>(value);
    }
    line["params"] = std::move(p);
    // Whole seconds and the millisecond rest are printed apart: 1500 ms after the epoch gives
    // 1970-01-01T00:00:01.500Z.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm utc{};
    gmtime_r(&secs, &utc);
    line["time"] = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", utc.tm_year + 1900, utc.tm_mon + 1,
                               utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms % 1000));
    // dump escapes line breaks inside strings, which keeps an event on one line; it throws on text
    // that is not valid UTF-8.
    return line.dump();
}

void JsonLinesAnalytics::ReportEvent(const std::string& name, const AnalyticsParams& params) {
    // Room is made before the new line goes in, so the 10001st unsent event pushes out the first.
    if (buffer_.size() >= kMaxBuffered) buffer_.erase(buffer_.begin());
    buffer_.push_back(FormatLine(name, params, clock_()));
}

void JsonLinesAnalytics::OnAppBackground(bool paused) {
    if (paused) SendEventsBuffer();
}

void JsonLinesAnalytics::SendEventsBuffer() {
    if (buffer_.empty()) return;
    if (dir_.empty()) {
        memoryLines_.insert(memoryLines_.end(), buffer_.begin(), buffer_.end());
        buffer_.clear();
        return;
    }
    std::string text;
    for (const auto& l : buffer_) text += l + "\n";
    size_t written = 0;
    const bool ok = Append(text, written);
    // Whole lines that reached the file are done; a torn last line is finished by the next
    // successful send, which starts on a fresh line.
    size_t done = 0, pos = 0;
    while (done < buffer_.size() && pos + buffer_[done].size() + 1 <= written) pos += buffer_[done++].size() + 1;
    // With two lines of 10 bytes and a write that stops after 15, the first (11 with its newline)
    // is removed and the second stays to be sent again in full.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(done));
    if (!ok && pos != written) {
        size_t dummy = 0;
        Append("\n", dummy);  // keep the file one event a line
    }
}

// Repeats partial and interrupted writes until the text is out or an error stops it; `written`
// counts the bytes taken even on failure, which the caller needs to find the finished lines.
bool JsonLinesAnalytics::Append(const std::string& text, size_t& written) {
    written = 0;
    std::error_code ec;
    MakePrivateFolder(dir_, ec);
    const fs::path file = FilePath();
    int fd = OpenPrivateFile(file, O_WRONLY | O_APPEND | O_CREAT);
    int err = fd < 0 ? errno : 0;
    if (fd >= 0) {
        while (written < text.size()) {
            const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
            if (n < 0) {
                if (errno == EINTR) continue;
                err = errno;
                break;
            }
            written += static_cast<size_t>(n);
        }
        // An error from close counts only when nothing failed earlier, so the message names the
        // first cause.
        if (::close(fd) != 0 && !err) err = errno;
    }
    if (err == 0) return true;
    if (!failureReported_) {
        failureReported_ = true;
        std::cerr << "outpost: analytics: cannot write " << file.string() << ": " << std::strerror(err)
                  << "; events stay buffered\n";
    }
    return false;
}

}  // namespace outpost
