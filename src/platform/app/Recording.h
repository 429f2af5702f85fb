#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/app/Fingerprint.h"
#include "platform/core/MathTypes.h"
#include "platform/services/Prefs.h"

namespace outpost {

class World;
class Scene;

// A recording: everything a run needs to be played again, in one file of JSON lines
// (docs/bug-reports.md has the format). The header comes first, then the store as it was
// at the start, then the frames: the input each frame was handed (the script's own lines,
// each with the frame "f" it was handled in), the frame times when they were not fixed, and
// once a second a fingerprint of the state; a last line closes it with the number of frames.
struct RecordingHeader {
    static constexpr int kVersion = 1;
    std::string build;       // BuildIdentity() of the recording build
    uint64_t seed = 1;
    float dt = 1.0f / 60.0f;  // every frame's time when `fixedDt`; else each frame has its own
    bool fixedDt = true;
    bool headless = true;    // the world's kind: how the local ads end (by themselves, or closed)
    bool developer = false;  // the developer panel was there
    std::string scene;       // the scene file given with --scene; empty: the authored one
};

// A frame time measured by the clock, in whole microseconds: a window run plays its frames
// at these times, so the recording holds each exactly in a few digits.
float QuantisedFrameTime(double seconds);
float FrameTimeOfMicros(uint32_t micros);

// Writes a recording as the run goes. Without a file it keeps the recording in memory (up to
// kMaxMemoryBytes), for a bug report to carry.
class Recorder {
public:
    static constexpr size_t kMaxMemoryBytes = size_t{32} << 20;

    // Starts it with the store as it is now (before the scene is loaded). `file` empty: in
    // memory. The file is owner-only, like the store it copies. False (said on stderr) when
    // the file cannot be made.
    bool Open(World& world, const RecordingHeader& header, const std::filesystem::path& file = {});
    bool IsOpen() const { return open_; }
    // After the scene's load: the first fingerprint, of frame 0.
    void Start(World& world);

    // Focus, background and ad outcomes, as the shell or the script hands them to the game.
    void Broadcast(const nlohmann::json& event);
    // Right before the frame: what it is handed (pointer events, clicks, keys, the screen's size).
    void BeforeFrame(World& world, double elapsed);
    // Right after it: its time and, each second, a fingerprint.
    void AfterFrame(World& world, float dt, double elapsed);
    // The frames are over: a fingerprint of the state they end in (what the run's dump shows
    // but for the driver's last word), unless the last frame's was one.
    void EndFrames(World& world);
    // Closes the recording with a last fingerprint; false when its file could not be written
    // (said on stderr).
    bool Finish(World& world);

    // The recording so far, closed as though the run ended after this frame (a bug report's
    // copy); nullopt when there is none.
    std::optional<std::string> Snapshot(World& world) const;
    uint64_t Frames() const { return frames_; }
    uint64_t Bytes() const { return bytes_; }
    bool Stopped() const { return stopped_; }

private:
    void Line(const nlohmann::json& line);
    // `whole`: every part now (the first and the last); else the second's, a share a frame.
    void Checkpoint(World& world, bool whole, bool last = false);
    void FlushTimes();
    void Flush();

    bool open_ = false;
    bool finished_ = false;
    bool stopped_ = false;  // the memory copy reached its bound
    bool failed_ = false;
    bool fixedDt_ = true;
    std::filesystem::path file_;
    int fd_ = -1;
    std::string pending_;  // lines not yet written to the file, or the whole memory copy
    uint64_t bytes_ = 0;
    uint64_t frames_ = 0;
    uint64_t timesFrom_ = 0;
    std::vector<uint32_t> times_;
    double nextCheckpoint_ = 1;
    StateWatch watch_;
    std::map<uint32_t, uint32_t> last_;  // the last fingerprint written
    uint64_t lastCheckpoint_ = UINT64_MAX;  // its frame
    bool inputSinceCheckpoint_ = false;
    std::set<std::string> keys_;
    std::optional<Vec2> screen_;
    double elapsed_ = 0;
};

// A recording that could not be read: one line naming the file, the line and what is wrong.
struct RecordingError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// A recording read back and checked whole, to play again.
class Replay {
public:
    static constexpr uintmax_t kMaxBytes = uintmax_t{512} << 20;
    static constexpr size_t kMaxLineBytes = size_t{4} << 20;
    static constexpr int kMaxDepth = 4;

    // Throws RecordingError for anything but a whole, well-formed recording. A bug report's
    // folder stands for the recording in it.
    static Replay FromFile(const std::filesystem::path& file);
    static Replay FromText(const std::string& text, const std::string& name = "<recording>");

    const RecordingHeader& Header() const { return header_; }
    const std::map<std::string, Prefs::Value>& Store() const { return store_; }
    uint64_t Frames() const { return frames_; }
    float FrameTime(uint64_t frame) const;
    // The screen the game was played on (0 x 0 when the recording does not say).
    Vec2 ScreenAtStart() const { return screenAtStart_; }

    // Hands the game what frame `frame` (0 the first) was handed when it was recorded.
    void Feed(World& world, Scene& scene, uint64_t frame);
    // After `frames` frames: false, with what differs in `message`, when the recording holds a
    // fingerprint of that moment and this run's is not the same. `end`: the frames are over and
    // what came after the last one is fed; the last fingerprint, of the state the run ended in,
    // is checked only then.
    bool Check(World& world, uint64_t frames, std::string& message, bool end = false);
    size_t Checkpoints() const { return checkpoints_.size(); }

private:
    struct Checkpoint {
        uint64_t frame = 0;
        uint64_t sum = 0;
        std::map<uint32_t, uint32_t> set;
        std::vector<uint32_t> gone;
        bool last = false;  // of the state the run ended in, after its last frame's input
    };
    void Parse(std::istream& in);
    void ParseLine(const nlohmann::json& j, const std::string& where);

    std::string name_;
    RecordingHeader header_;
    size_t storeKeys_ = 0;
    std::map<std::string, Prefs::Value> store_;
    std::vector<std::pair<uint64_t, nlohmann::json>> events_;  // by frame, in order
    std::vector<uint32_t> times_;
    std::vector<Checkpoint> checkpoints_;
    std::map<uint32_t, uint32_t> expected_;  // the fingerprint as the recording had it last
    StateWatch watch_;
    Vec2 screenAtStart_{0, 0};
    uint64_t frames_ = 0;
    bool ended_ = false;
    uint64_t lastFrame_ = 0;
    size_t nextEvent_ = 0;
    size_t nextCheckpoint_ = 0;
    bool sawFrames_ = false;
};

}  // namespace outpost
