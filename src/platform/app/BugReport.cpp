/*
 * Gathers evidence while a run goes on and writes it out as one folder on demand. Text sent to
 * std::cerr passes through a buffer that forwards it and keeps a timed copy, while memory samples
 * pile up as ready-made JSON lines. The button writes nothing itself: it raises a counter in the
 * app's shared state. WriteBugReport then pulls the kept text together with the recording and the
 * screenshot; its sources are optional pointers, so a run without one of them still gets a report.
 */
#include "platform/app/BugReport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <iostream>
#include <mutex>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/app/BuildInfo.h"
#include "platform/app/MemoryLog.h"
#include "platform/app/Recording.h"
#include "platform/app/World.h"
#include "platform/core/Excerpt.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/Scene.h"
#include "platform/render/Renderer.h"

namespace outpost {

namespace fs = std::filesystem;

// --- the log's tail --------------------------------------------------------------------------

class LogTail::Buffer : public std::streambuf {
public:
    explicit Buffer(std::streambuf* out) : out_(out) {}

    std::string Text() const {
        std::lock_guard lock(mutex_);
        const auto now = Clock::now();
        std::string text;
        // Age is checked on reading, not on storing: a quiet run can hold lines far older than
        // kKeepSeconds, since only the line count pushes them out.
        for (const auto& [when, line] : lines_) {
            const double age = std::chrono::duration<double>(now - when).count();
            if (age <= kKeepSeconds) text += fmt::format("[-{:.1f} s] {}\n", age, line);
        }
        // An unfinished line has no time yet, as lines are stamped at their newline.
        if (!partial_.empty()) text += "[now] " + partial_ + "\n";
        return text;
    }

protected:
    // No put area is ever set, so single characters arrive here one by one and longer runs go
    // through xsputn. An eof argument carries no character and must be answered with something
    // other than eof, which would mean failure.
    int overflow(int c) override {
        if (c == traits_type::eof()) return traits_type::not_eof(c);
        const char ch = traits_type::to_char_type(c);
        Keep(&ch, 1);
        return out_->sputc(ch) == traits_type::eof() ? traits_type::eof() : c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        Keep(s, static_cast<size_t>(n));
        return out_->sputn(s, n);
    }
    int sync() override { return out_->pubsync(); }

private:
    using Clock = std::chrono::steady_clock;

    // Splits the stream into lines, which may arrive in many pieces. Beyond 4096 characters the
    // rest of a line is dropped from the copy only; the real output still gets it.
    void Keep(const char* s, size_t n) {
        std::lock_guard lock(mutex_);
        for (size_t i = 0; i < n; ++i) {
            if (s[i] != '\n') {
                if (partial_.size() < 4096) partial_ += s[i];
                continue;
            }
            lines_.emplace_back(Clock::now(), std::move(partial_));
            // A moved-from string has unspecified content, so it is emptied before the next line
            // starts.
            partial_.clear();
            if (lines_.size() > kKeepLines) lines_.pop_front();
        }
    }

    std::streambuf* out_;
    mutable std::mutex mutex_;  // SDL's audio thread may say something too
    std::deque<std::pair<Clock::time_point, std::string>> lines_;
    std::string partial_;
};

LogTail::LogTail() {
    previous_ = std::cerr.rdbuf();
    buffer_ = std::make_unique<Buffer>(previous_);
    std::cerr.rdbuf(buffer_.get());
}

// Runs before buffer_ is destroyed, so std::cerr never points at a freed buffer. Nested tails must
// end in reverse order, or an outer buffer would be put back after its death.
LogTail::~LogTail() { std::cerr.rdbuf(previous_); }

std::string LogTail::Text() const { return buffer_->Text(); }

// --- memory ----------------------------------------------------------------------------------

namespace {

// When the memory use cannot be read, the line still carries the time and frame, without the two
// sizes.
std::string MemoryLine(double seconds, uint64_t frame) {
    const auto use = ReadMemoryUse();
    nlohmann::ordered_json line = {{"t", seconds}, {"frame", frame}};
    if (use) {
        line["rssKiB"] = use->residentKiB;
        line["peakKiB"] = use->peakKiB;
    }
    return line.dump();
}

}  // namespace

void MemoryHistory::Sample(double seconds, uint64_t frame) {
    if (seconds < next_) return;
    // Counted from the sample actually taken, so a late one shifts those after it. As next_ starts
    // at 0, the first call at 0 s or later samples at once.
    next_ = seconds + MemoryLog::kInterval;
    lines_.push_back(MemoryLine(seconds, frame));
    if (lines_.size() > kKeepSamples) lines_.pop_front();
}

// The closing line is made afresh and not stored, so writing a report neither uses up a sample nor
// moves the next one.
std::string MemoryHistory::Text(double seconds, uint64_t frame) const {
    std::string text;
    for (const std::string& line : lines_) text += line + "\n";
    return text + MemoryLine(seconds, frame) + "\n";
}

// --- the button ------------------------------------------------------------------------------

void BugReportButton::Write() { ++scene().app().AppState<BugReportRequests>().pending; }

void BugReportButton::Reflect(Reflection<BugReportButton>& r) { r.Method("Write", &BugReportButton::Write); }

// --- the bundle ------------------------------------------------------------------------------

namespace {

// Returns true only when every byte was accepted and the close succeeded, because some file
// systems report a failed write only then. A write may take just part of the text, hence the loop.
bool WritePrivate(const fs::path& file, const std::string& text) {
    const int fd = OpenPrivateFile(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
    if (fd < 0) return false;
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    return ::close(fd) == 0;
}

}  // namespace

bool WriteBugReport(World& world, const fs::path& dir, const BugReportContents& c) {
    const auto fail = [&](const std::string& what) {
        std::cerr << "outpost: the bug report '" << Excerpt(dir.string()) << "' cannot be written: " << what << "\n";
        return false;
    };
    std::error_code ec;
    // An empty folder that already exists is accepted; anything else there is refused, so no
    // earlier report is overwritten.
    if (fs::exists(dir, ec) && !(fs::is_directory(dir, ec) && fs::is_empty(dir, ec)))
        return fail("it exists and is not an empty folder");
    if (!MakePrivateFolder(dir, ec)) return fail(ec ? ec.message() : "no folder could be made");

    const std::string build = BuildIdentity();
    const std::optional<std::string> recording = c.recorder ? c.recorder->Snapshot(world) : std::nullopt;
    std::string readme = fmt::format(
        "A bug report of Outpost, written at frame {} ({:.2f} s of the run) by build\n  {}\n\n", c.frame, c.seconds, build);
    if (recording) {
        readme += "Play it again (docs/bug-reports.md):\n  outpost --replay " + dir.string() +
                  "\nor watch it: add --offscreen --frames-to FRAMES_DIR, or scripts/replay-video.sh " + dir.string() +
                  " clip.mp4\n";
        if (c.recorder->Stopped()) readme += "The recording stopped early: it had reached its size bound.\n";
    } else {
        readme += "This run was not recorded (a headless run records with --record or --bug-report only).\n";
    }
    readme += "\nlog.txt: the last lines the game wrote; memory.jsonl: its memory once a minute and now;\n"
              "build.txt: the build; screenshot.png: the screen (drawing runs).\n";

    // The first failure ends the report, and files written before it stay in the folder. The
    // screenshot comes last, so its failure costs none of the text files.
    if (recording && !WritePrivate(dir / "recording.jsonl", *recording)) return fail("recording.jsonl: " + std::string(std::strerror(errno)));
    if (!WritePrivate(dir / "log.txt", c.log ? c.log->Text() : std::string())) return fail("log.txt");
    if (!WritePrivate(dir / "memory.jsonl", c.memory ? c.memory->Text(c.seconds, c.frame) : std::string()))
        return fail("memory.jsonl");
    if (!WritePrivate(dir / "build.txt", build + "\n")) return fail("build.txt");
    if (!WritePrivate(dir / "README.txt", readme)) return fail("README.txt");
    if (c.renderer && !c.renderer->SaveScreenshot(dir / "screenshot.png")) return fail("screenshot.png");
    return true;
}

// Only picks a free name and creates nothing. Two reports in the same second become
// report-20250131-101500 and report-20250131-101500-2.
fs::path NewBugReportFolder(const fs::path& userDataDir) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const fs::path base = userDataDir / "bug-reports" / (std::string("report-") + stamp);
    std::error_code ec;
    fs::path dir = base;
    for (int n = 2; fs::exists(dir, ec); ++n) dir = base.string() + "-" + std::to_string(n);
    return dir;
}

}  // namespace outpost
