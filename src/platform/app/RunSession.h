#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include <nlohmann/json.hpp>

#include "platform/app/BugReport.h"
#include "platform/app/Recording.h"

namespace outpost {

class World;
class Renderer;
class ScriptPlayer;
struct CommandLine;

// What both shells do around each frame besides drawing it: record the run (--record, and
// always in a drawing run, for the bug report), or play a recording again (--replay) and
// check it against its fingerprints; write the bug reports asked for, and the replay's
// frames as pictures (--frames-to).
class RunSession {
public:
    RunSession(World& world, const CommandLine& cmd, ScriptPlayer& script, LogTail* log);

    // Before the scene loads: starts the recording, with the store as it is. False when its
    // file cannot be made (said on stderr).
    bool OpenRecording(const RecordingHeader& header, const std::filesystem::path& file);
    // Once the scene is loaded: the state before the first frame. False: a replay that parts
    // from its recording already there (said on stderr).
    bool Loaded();
    void UseReplay(Replay replay, bool sameBuild);

    bool Replaying() const { return replay_.has_value(); }
    // The screen a replay's game was played on, in pixels; 0 x 0 when not replaying.
    Vec2 ReplayScreen() const { return replay_ ? replay_->ScreenAtStart() : Vec2(0, 0); }
    // The run has played all of its recording.
    bool Over(uint64_t frame) const { return replay_ && frame >= replay_->Frames(); }
    // The input of frame `frame` (0 the first): the recording's, or the script's.
    void Feed(uint64_t frame, double elapsed);
    // What the shell hands the game at once (focus, background), as it does.
    void Broadcast(const nlohmann::json& event) { recorder_.Broadcast(event); }
    // Right before the frame, once the driver has queued its input too.
    void BeforeFrame(double elapsed) { recorder_.BeforeFrame(world_, elapsed); }
    // The time of frame `frame`: the recording's in a replay, else `own`.
    float FrameTime(uint64_t frame, float own) const { return replay_ ? replay_->FrameTime(frame) : own; }
    // Right after frame `frames` (1 the first). False: stop the run (it parted from its recording).
    bool AfterFrame(float dt, double elapsed, uint64_t frames, const Renderer* renderer);
    // The frames are over (before the driver's end and the dump).
    void EndFrames(uint64_t frames);
    // The run is over: closes the recording and writes the --bug-report bundle. Returns the
    // run's exit code given what it was so far.
    int Finish(int exitCode, double elapsed, uint64_t frames, const Renderer* renderer);

    const Recorder& Recording() const { return recorder_; }

private:
    bool CheckReplay(uint64_t frames, bool end = false);

    World& world_;
    const CommandLine& cmd_;
    ScriptPlayer& script_;
    LogTail* log_;
    MemoryHistory memory_;
    Recorder recorder_;
    std::optional<Replay> replay_;
    bool sameBuild_ = true;
    bool driftTold_ = false;
    int exitCode_ = 0;
    uint64_t picturesWritten_ = 0;
};

// Exit code of a replay that parted from its recording (docs/bug-reports.md).
inline constexpr int kReplayDriftExit = 5;

}  // namespace outpost
