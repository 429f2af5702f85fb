#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/services/AnalyticsSdk.h"

namespace outpost {

// The desktop analytics SDK: events wait in memory and are appended, one JSON object a line
// ({"event":…, "params":{… in their order}, "time":"…Z"}), to analytics.jsonl in the user
// data folder when the game asks to send, when the app goes to the background and at quit.
// The file is readable by its owner only. A failed write is said once on stderr; the events
// stay buffered for the next send and the game goes on.
class JsonLinesAnalytics : public AnalyticsSdk {
public:
    using Clock = std::function<std::chrono::system_clock::time_point()>;
    static constexpr const char* kFileName = "analytics.jsonl";
    // Beyond this many unsent events the oldest go, so a dead disk cannot eat the memory.
    static constexpr size_t kMaxBuffered = 10000;

    // An empty folder keeps the sent lines in memory only (`MemoryLines`).
    explicit JsonLinesAnalytics(std::filesystem::path userDataDir, Clock clock = {});
    ~JsonLinesAnalytics() override;  // sends what is left

    void ReportEvent(const std::string& name, const AnalyticsParams& params) override;
    void SendEventsBuffer() override;
    void OnAppBackground(bool paused) override;

    std::filesystem::path FilePath() const;
    size_t BufferedCount() const { return buffer_.size(); }
    const std::vector<std::string>& MemoryLines() const { return memoryLines_; }

    // One JSON line (without the newline) for an event at a moment.
    static std::string FormatLine(const std::string& name, const AnalyticsParams& params,
                                  std::chrono::system_clock::time_point when);

private:
    bool Append(const std::string& text, size_t& written);

    std::filesystem::path dir_;
    Clock clock_;
    std::vector<std::string> buffer_;  // formatted lines, oldest first
    std::vector<std::string> memoryLines_;
    bool failureReported_ = false;
};

}  // namespace outpost
