#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <streambuf>
#include <string>

#include "platform/core/Component.h"
#include "platform/scene/Reflection.h"

namespace outpost {

class World;
class Recorder;
class Renderer;

// The last lines the process wrote on stderr, kept for a bug report: whatever goes to
// std::cerr still goes there, and a copy of each line stays here for kKeepSeconds (at most
// kKeepLines of them). Installed for as long as it lives.
class LogTail {
public:
    static constexpr double kKeepSeconds = 60;
    static constexpr size_t kKeepLines = 500;

    LogTail();
    ~LogTail();
    LogTail(const LogTail&) = delete;
    LogTail& operator=(const LogTail&) = delete;

    // The lines of the last kKeepSeconds, each after its age: "[-12.3 s] outpost: ...".
    std::string Text() const;

private:
    class Buffer;
    std::unique_ptr<Buffer> buffer_;
    std::streambuf* previous_ = nullptr;
};

// What a bug report says of the memory: the process's resident memory once a minute of the
// run, as the --memory-log lines, the last kKeepSamples of them.
class MemoryHistory {
public:
    static constexpr size_t kKeepSamples = 240;
    void Sample(double seconds, uint64_t frame);
    // The samples, then one of this moment.
    std::string Text(double seconds, uint64_t frame) const;

private:
    std::deque<std::string> lines_;
    double next_ = 0;
};

// Asks the shell for a bug report: the developer panel's and the pause window's buttons.
struct BugReportRequests {
    int pending = 0;
};

// A button's target: `Write` asks for a bug report of the run as it is at the end of this
// frame (docs/bug-reports.md).
class BugReportButton : public Component {
public:
    void Write();
    static void Reflect(Reflection<BugReportButton>& r);
};

// Writes a bug-report folder `dir` (made owner-only; it must not exist or be empty):
// recording.jsonl (the recording so far, closed at this frame), log.txt, memory.jsonl,
// screenshot.png (drawing runs), build.txt and README.txt. False (said on stderr) when it
// cannot be written whole.
struct BugReportContents {
    const Recorder* recorder = nullptr;
    const LogTail* log = nullptr;
    const MemoryHistory* memory = nullptr;
    const Renderer* renderer = nullptr;
    double seconds = 0;
    uint64_t frame = 0;
};
bool WriteBugReport(World& world, const std::filesystem::path& dir, const BugReportContents& contents);

// Where the buttons' reports go: <user data>/bug-reports/report-<local time>[-N].
std::filesystem::path NewBugReportFolder(const std::filesystem::path& userDataDir);

}  // namespace outpost
