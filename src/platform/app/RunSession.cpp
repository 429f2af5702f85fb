/*
 * Ties a run's recorder, its optional replay and its script together around the frames that a
 * shell drives. Input comes from the replay when there is one, else from the script; after each
 * frame the recorder takes it in first, then the replay compares fingerprints. A failure on the
 * way is kept in exitCode_ and only reaches the caller when Finish merges it with the shell's own
 * code.
 */
#include "platform/app/RunSession.h"

#include <iostream>

#include <fmt/format.h>

#include "platform/app/CommandLine.h"
#include "platform/app/ScriptPlayer.h"
#include "platform/app/World.h"
#include "platform/core/Excerpt.h"
#include "platform/core/Scene.h"
#include "platform/render/Renderer.h"

namespace outpost {

RunSession::RunSession(World& world, const CommandLine& cmd, ScriptPlayer& script, LogTail* log)
    : world_(world), cmd_(cmd), script_(script), log_(log) {}

bool RunSession::OpenRecording(const RecordingHeader& header, const std::filesystem::path& file) {
    return recorder_.Open(world_, header, file);
}

void RunSession::UseReplay(Replay replay, bool sameBuild) {
    replay_ = std::move(replay);
    sameBuild_ = sameBuild;
}

bool RunSession::Loaded() {
    recorder_.Start(world_);
    return CheckReplay(0);
}

void RunSession::Feed(uint64_t frame, double elapsed) {
    if (replay_)
        replay_->Feed(world_, world_.scene(), frame);
    else
        script_.Feed(world_, world_.scene(), elapsed);
}

// True means play on, which is also the answer when there is no replay, so callers need not ask
// first.
bool RunSession::CheckReplay(uint64_t frames, bool end) {
    if (!replay_) return true;
    std::string message;
    if (replay_->Check(world_, frames, message, end)) return true;
    if (!sameBuild_) {
        // another build may well play differently: say where, once, and play on
        if (!driftTold_) std::cerr << "outpost: " << message << "; it was recorded by another build, so the replay plays on\n";
        driftTold_ = true;
        return true;
    }
    std::cerr << "outpost: " << message << "\n";
    exitCode_ = kReplayDriftExit;
    return false;
}

bool RunSession::AfterFrame(float dt, double elapsed, uint64_t frames, const Renderer* renderer) {
    recorder_.AfterFrame(world_, dt, elapsed);
    memory_.Sample(elapsed, frames);
    // Stopping here skips this frame's picture and leaves its bug report requests pending.
    if (!CheckReplay(frames)) return false;
    // The 1e-9 forgives rounding in `elapsed`. Files are numbered by picture, not by frame: with
    // framesEvery 3, frames 3 and 6 become frame-000001 and frame-000002. framesEvery must not be
    // 0, as it divides.
    if (!cmd_.framesTo.empty() && renderer && elapsed + 1e-9 >= cmd_.framesFrom && frames % cmd_.framesEvery == 0) {
        const auto file = cmd_.framesTo / fmt::format("frame-{:06d}.png", ++picturesWritten_);
        if (!renderer->SaveScreenshot(file)) {
            exitCode_ = 3;
            return false;
        }
    }
    auto& requests = world_.AppState<BugReportRequests>();
    // The count drops in the loop's header, so the `continue` of a replay uses up its request too.
    for (; requests.pending > 0; --requests.pending) {
        if (replay_) {
            std::cerr << "outpost: the recorded game asked for a bug report at frame " << frames << "\n";
            continue;
        }
        const auto dir = NewBugReportFolder(world_.options().userDataDir);
        BugReportContents c{&recorder_, log_, &memory_, renderer, elapsed, frames};
        if (WriteBugReport(world_, dir, c)) std::cerr << "outpost: a bug report is written to " << dir.string() << "\n";
    }
    return true;
}

void RunSession::EndFrames(uint64_t frames) {
    if (replay_) {
        // what the recorded run was handed after its last frame, as it ended
        replay_->Feed(world_, world_.scene(), frames);
        if (!CheckReplay(frames, /*end=*/true)) return;
    }
    recorder_.EndFrames(world_);
}

int RunSession::Finish(int exitCode, double elapsed, uint64_t frames, const Renderer* renderer) {
    if (!cmd_.bugReport.empty()) {
        BugReportContents c{&recorder_, log_, &memory_, renderer, elapsed, frames};
        if (WriteBugReport(world_, cmd_.bugReport, c))
            std::cerr << "outpost: a bug report is written to " << cmd_.bugReport.string() << "\n";
        else if (exitCode == 0)
            exitCode = 3;
    }
    // Recorder::Finish stands before the exit code tests so that it runs even after an earlier
    // failure. Its own failure counts only when --record asked for the file.
    if (recorder_.IsOpen() && !recorder_.Finish(world_) && exitCode == 0 && !cmd_.record.empty()) exitCode = 3;
    // The shell's own failure wins over a kept 3, but drift wins over both: 1 with 3 stays 1, 1
    // with 5 gives 5.
    if (exitCode_ != 0 && (exitCode == 0 || exitCode_ == kReplayDriftExit)) exitCode = exitCode_;
    return exitCode;
}

}  // namespace outpost
