/*
 * Records a run as lines of JSON and plays such a recording back. Recorder takes Open, Start, then
 * BeforeFrame and AfterFrame around each frame, and Finish; its lines gather in pending_ and go
 * out at each checkpoint. Replay reads and checks the whole text first, then gives frame times
 * through FrameTime and input through Feed, and compares fingerprints in Check. Both sides drive a
 * StateWatch with the same calls after the same frames, because a second's fingerprint depends on
 * which frame hashed which object.
 */
#include "platform/app/Recording.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include <fmt/format.h>

#include "platform/app/Fingerprint.h"
#include "platform/app/ScriptPlayer.h"
#include "platform/app/World.h"
#include "platform/core/Excerpt.h"
#include "platform/core/JsonFile.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/Scene.h"

namespace outpost {

namespace fs = std::filesystem;

namespace {

// Keeps a store line short whatever the size of the store, as Replay refuses lines over
// kMaxLineBytes. A store of 130 keys makes lines of 64, 64 and 2.
constexpr size_t kStoreKeysPerLine = 64;

std::string Hex(uint64_t v, int digits) { return fmt::format("{:0{}x}", v, digits); }

// A hexadecimal number of at most `digits` digits, or nullopt.
std::optional<uint64_t> ReadHex(const nlohmann::json& j, size_t digits) {
    if (!j.is_string()) return std::nullopt;
    const std::string& s = j.get_ref<const std::string&>();
    // Fewer digits than the limit are fine, capital letters and signs are not: "1f" gives 1 * 16 +
    // 15 = 31. Callers pass at most 16, so the shift below loses no bits, and 8 where they cast
    // the result to 32 bits.
    if (s.empty() || s.size() > digits) return std::nullopt;
    uint64_t v = 0;
    for (const char c : s) {
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
        if (d < 0) return std::nullopt;
        v = v << 4 | static_cast<uint64_t>(d);
    }
    return v;
}

const char* PointerKind(PointerEvent::Kind k) {
    return k == PointerEvent::Kind::Down ? "down" : k == PointerEvent::Kind::Drag ? "drag" : "up";
}

bool IsWhole(const nlohmann::json& j) { return j.is_number_unsigned() || (j.is_number_integer() && j.get<int64_t>() >= 0); }

// Reads lines of at most Replay::kMaxLineBytes.
class LineReader {
public:
    // Keeps a reference to the name, so that string has to outlive the reader. The extra byte of
    // the buffer is for the null getline appends, which leaves room for a line of exactly
    // kMaxLineBytes.
    LineReader(std::istream& in, const std::string& name) : in_(in), name_(name), buf_(Replay::kMaxLineBytes + 1) {}

    bool Next(std::string_view& line, int lineNumber) {
        in_.getline(buf_.data(), static_cast<std::streamsize>(buf_.size()));
        const std::streamsize n = in_.gcount();
        if (in_.bad()) throw RecordingError(name_ + ": cannot be read");
        if (in_.fail() && !in_.eof())
            throw RecordingError(fmt::format("{}:{}: a line is longer than {} bytes", name_, lineNumber,
                                             Replay::kMaxLineBytes));
        if (n == 0 && in_.eof()) return false;
        bytes_ += static_cast<uint64_t>(n);
        if (bytes_ > Replay::kMaxBytes)
            throw RecordingError(fmt::format("{}: a recording is at most {} MiB", name_, Replay::kMaxBytes >> 20));
        // gcount includes the newline getline took off, so it is subtracted, except from a last
        // line that has none. "ab" with its newline counts 3 and gives 2 characters; "ab" at the
        // end of the file counts 2 and gives 2. The view holds only until the next call, which
        // fills the same buffer.
        line = std::string_view(buf_.data(), static_cast<size_t>(in_.eof() ? n : n - 1));
        // a line cut off at the end of the file has no newline
        cutShort_ = in_.eof() && n > 0;
        return true;
    }
    bool LastLineCut() const { return cutShort_; }

private:
    std::istream& in_;
    const std::string& name_;
    std::vector<char> buf_;
    uint64_t bytes_ = 0;
    bool cutShort_ = false;
};

}  // namespace

// Rounds a frame time to the whole microseconds a recording holds, so that a run stepped by it
// uses the very float the replay rebuilds. 1/60 s becomes 16667 µs and then 0.016667 s. The clamp
// keeps to the range ParseLine accepts, so a time of zero becomes 1 µs.
float QuantisedFrameTime(double seconds) {
    const double micros = std::round(seconds * 1e6);
    return FrameTimeOfMicros(static_cast<uint32_t>(std::clamp(micros, 1.0, 1e6)));
}

float FrameTimeOfMicros(uint32_t micros) { return static_cast<float>(micros / 1e6); }

// --- recording -------------------------------------------------------------------------------

bool Recorder::Open(World& world, const RecordingHeader& header, const fs::path& file) {
    file_ = file;
    fixedDt_ = header.fixedDt;
    // With an empty path no file is opened and the whole recording stays in pending_, where
    // Snapshot finds it.
    if (!file.empty()) {
        fd_ = OpenPrivateFile(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC);
        if (fd_ < 0) {
            std::cerr << "outpost: cannot write the recording '" << Excerpt(file.string()) << "': " << std::strerror(errno)
                      << "\n";
            return false;
        }
    }
    // Set only once the file is there. The public methods do nothing while it is false, so they
    // can still be called after a failed Open.
    open_ = true;
    const auto& store = world.prefs.All();
    // The header carries the number of store keys so that Replay can tell a recording that lost a
    // store line from one with a small store.
    nlohmann::json head = {{"recording", RecordingHeader::kVersion},
                           {"build", header.build},
                           {"seed", header.seed},
                           {"dt", header.dt},
                           {"fixedDt", header.fixedDt},
                           {"headless", header.headless},
                           {"developer", header.developer},
                           {"storeKeys", store.size()}};
    if (!header.scene.empty()) head["scene"] = header.scene;
    Line(head);
    nlohmann::json chunk = nlohmann::json::object();
    for (const auto& [key, v] : store) {
        chunk[key] = v.type == Prefs::Type::Int ? nlohmann::json{{"type", "int"}, {"value", v.i}}
                                                : nlohmann::json{{"type", "float"}, {"value", v.f}};
        if (chunk.size() == kStoreKeysPerLine) {
            Line({{"store", std::move(chunk)}});
            chunk = nlohmann::json::object();
        }
    }
    if (!chunk.empty()) Line({{"store", std::move(chunk)}});
    Flush();
    return !failed_;
}

// Takes the first fingerprint, so it belongs before the first frame. last_ is still empty then,
// and the line lists every part; later lines list only what changed.
void Recorder::Start(World& world) {
    if (!open_) return;
    Checkpoint(world, /*whole=*/true);
}

void Recorder::Line(const nlohmann::json& line) {
    if (stopped_) return;
    // A key read from a damaged store need not be UTF-8; it is kept with U+FFFD.
    std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    text += '\n';
    bytes_ += text.size();
    pending_ += text;
}

void Recorder::Flush() {
    if (fd_ < 0) {
        // Without a file pending_ is the recording itself, so it is only measured here and not
        // cleared. Past the limit stopped_ makes Line drop whatever follows, and what is held so
        // far stays for Snapshot.
        if (pending_.size() > kMaxMemoryBytes && !stopped_) {
            stopped_ = true;
            std::cerr << "outpost: the run's recording reached " << (kMaxMemoryBytes >> 20)
                      << " MiB at frame " << frames_ << "; it stops there\n";
        }
        return;
    }
    const char* p = pending_.data();
    size_t left = pending_.size();
    // write may take only part of the bytes or be interrupted by a signal, so the loop goes on
    // from where it stopped. After a failure failed_ keeps later calls from trying again.
    while (left > 0 && !failed_) {
        const ssize_t n = ::write(fd_, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed_ = true;
            std::cerr << "outpost: cannot write the recording '" << Excerpt(file_.string()) << "': " << std::strerror(errno)
                      << "\n";
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    // Cleared after a failure too, so a full disk does not make the recorder hold the rest of the
    // run in memory.
    pending_.clear();
}

namespace {

// The time of a frame's input as its script line gives it: the frame number is what replays.
double LineTime(double elapsed) { return std::round(elapsed * 1e6) / 1e6; }

}  // namespace

// frames_ counts the finished frames, so the line carries the number of the frame to come. Events
// with none of these kinds leave no line. Setting inputSinceCheckpoint_ makes EndFrames take a
// closing fingerprint even if no frame follows.
void Recorder::Broadcast(const nlohmann::json& event) {
    if (!open_ || finished_) return;
    for (const char* kind : {"focus", "background", "ad"})
        if (event.contains(kind)) {
            Line({{"f", frames_}, {"t", LineTime(elapsed_)}, {kind, event[kind]}});
            inputSinceCheckpoint_ = true;
        }
}

// Has to run when the frame's input is complete but still queued in the scene: it copies the
// queues without emptying them, and what is added later is not recorded.
void Recorder::BeforeFrame(World& world, double at) {
    if (!open_ || finished_) return;
    elapsed_ = at;
    const double elapsed = LineTime(at);
    const Vec2 screen = world.device.ScreenSize();
    if (!screen_ || *screen_ != screen) {
        screen_ = screen;
        Line({{"f", frames_}, {"screen", {screen.x, screen.y}}});
    }
    Input& in = world.scene().input;
    for (const PointerEvent& p : in.pointerEvents)
        Line({{"f", frames_}, {"t", elapsed}, {"pointer", PointerKind(p.kind)}, {"x", p.position.x}, {"y", p.position.y}});
    for (const std::string& path : in.clicks) Line({{"f", frames_}, {"t", elapsed}, {"click", path}});
    // Only the differences from the keys held a frame earlier are written, releases before
    // presses. With A held before and B now, the lines are A with down false, then B with down
    // true.
    for (const std::string& key : keys_)
        if (!in.keysDown.count(key)) Line({{"f", frames_}, {"t", elapsed}, {"key", key}, {"down", false}});
    for (const std::string& key : in.keysDown)
        if (!keys_.count(key)) Line({{"f", frames_}, {"t", elapsed}, {"key", key}, {"down", true}});
    keys_ = in.keysDown;
    inputSinceCheckpoint_ = true;  // a frame follows: the next fingerprint is after it anyway
}

void Recorder::AfterFrame(World& world, float dt, double elapsed) {
    if (!open_ || finished_) return;
    // Counted up before the checkpoint, so a fingerprint's number says how many frames it has
    // seen.
    ++frames_;
    elapsed_ = elapsed;
    // For a dt made by FrameTimeOfMicros this gives back the same whole number: 16667 goes out as
    // a float near 0.016667 and returns as 16667. A float's error up to 1 s is far below half a
    // microsecond.
    if (!fixedDt_) times_.push_back(static_cast<uint32_t>(std::lround(static_cast<double>(dt) * 1e6)));
    watch_.AfterFrame(world);
    // The slack lets a clock that adds up to just under a whole second count as having reached it.
    // The next mark is the whole second after the current time, so a long frame that ends at 4.2 s
    // takes one fingerprint and sets the mark to 5.
    if (elapsed + 1e-9 >= nextCheckpoint_) {
        Checkpoint(world, /*whole=*/false);
        nextCheckpoint_ = std::floor(elapsed + 1e-9) + 1;
    }
}

// Each line starts where the one before stopped: after 60 frames from 0 the next starts at 60,
// which ParseLine compares with the number of times it already holds.
void Recorder::FlushTimes() {
    if (times_.empty()) return;
    Line({{"f", timesFrom_}, {"dts", times_}});
    timesFrom_ = frames_;
    times_.clear();
}

namespace {

// The changes from `before` to `now`: what is new or different, and what went; `before`
// becomes `now` on the way, with no copy of the parts that stayed.
nlohmann::json CheckpointLine(uint64_t frame, std::map<uint32_t, uint32_t>& before, const std::map<uint32_t, uint32_t>& now,
                              bool last) {
    nlohmann::json set = nlohmann::json::object();
    nlohmann::json gone = nlohmann::json::array();
    // Both maps are sorted by key, so one pass over the two side by side finds every change. From
    // before {1, 2, 4} to now {2, 3}, with a new hash for 2, key 1 is gone, 2 and 3 are set, and 4
    // is left for the loop at the end to list as gone.
    auto b = before.begin();
    for (const auto& [key, hash] : now) {
        while (b != before.end() && b->first < key) {
            gone.push_back(Hex(b->first, 8));
            b = before.erase(b);
        }
        if (b != before.end() && b->first == key) {
            if (b->second != hash) {
                set[Hex(key, 8)] = Hex(hash, 8);
                b->second = hash;
            }
            ++b;
        } else {
            set[Hex(key, 8)] = Hex(hash, 8);
            before.emplace_hint(b, key, hash);
        }
    }
    for (; b != before.end(); b = before.erase(b)) gone.push_back(Hex(b->first, 8));
    nlohmann::json line = {{"f", frame}, {"sum", Hex(Fingerprint::Sum(now), 16)}, {"set", std::move(set)}};
    if (!gone.empty()) line["gone"] = std::move(gone);
    if (last) line["last"] = true;
    return line;
}

}  // namespace

// Frame times go first, as only the closing line may follow a fingerprint marked last.
// CheckpointLine brings last_ up to parts, which refers to the watch's own map, so the next line
// holds only later changes. Flushing here means that a killed run keeps everything up to its
// latest fingerprint.
void Recorder::Checkpoint(World& world, bool whole, bool last) {
    FlushTimes();
    const auto& parts = whole ? watch_.Whole(world) : watch_.EndSecond(world);
    Line(CheckpointLine(frames_, last_, parts, last));
    inputSinceCheckpoint_ = false;
    lastCheckpoint_ = frames_;
    Flush();
}

// A run whose last frame already had its fingerprint, with no input since, gets no second one.
// Calling this again right away adds nothing either, so Finish may follow a caller's own
// EndFrames.
void Recorder::EndFrames(World& world) {
    // Input handed over after the last frame (a focus lost as the window closed) changed the
    // state the fingerprint of that frame saw.
    if (open_ && !finished_ && (lastCheckpoint_ != frames_ || inputSinceCheckpoint_)) Checkpoint(world, /*whole=*/true, /*last=*/true);
}

bool Recorder::Finish(World& world) {
    if (!open_ || finished_) return !failed_;
    EndFrames(world);
    FlushTimes();
    Line({{"end", frames_}});
    finished_ = true;
    Flush();
    if (fd_ >= 0) {
        if (::close(fd_) != 0 && !failed_) {
            failed_ = true;
            std::cerr << "outpost: cannot write the recording '" << Excerpt(file_.string()) << "'\n";
        }
        fd_ = -1;
    }
    return !failed_;
}

// Gives a complete recording of the run so far without ending it: what the file holds, what is
// pending, then the lines Finish would add. The recorder itself must not change, so the
// fingerprint is taken afresh and not through watch_, whose second would start anew. A finished or
// stopped recording is returned as it stands.
std::optional<std::string> Recorder::Snapshot(World& world) const {
    if (!open_) return std::nullopt;
    std::string text;
    if (!file_.empty()) {
        std::ifstream in(file_, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        if (!in) return std::nullopt;
        text = all.str();
    }
    text += pending_;
    if (finished_ || stopped_) return text;
    auto add = [&text](const nlohmann::json& line) {
        text += line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        text += '\n';
    };
    if (!times_.empty()) add({{"f", timesFrom_}, {"dts", times_}});
    if (lastCheckpoint_ != frames_ || inputSinceCheckpoint_)
    {
        std::map<uint32_t, uint32_t> before = last_;  // a report's copy: the recording goes on from last_
        add(CheckpointLine(frames_, before, TakeFingerprint(world).parts, /*last=*/true));
    }
    add({{"end", frames_}});
    return text;
}

// --- replay ----------------------------------------------------------------------------------

Replay Replay::FromText(const std::string& text, const std::string& name) {
    if (text.size() > kMaxBytes)
        throw RecordingError(fmt::format("{}: a recording is at most {} MiB", name, kMaxBytes >> 20));
    Replay r;
    r.name_ = name;
    std::istringstream in(text);
    r.Parse(in);
    return r;
}

Replay Replay::FromFile(const fs::path& given) {
    std::error_code ec;
    fs::path file = given;
    // a bug report's folder: the recording in it
    if (fs::is_directory(given, ec)) file = given / "recording.jsonl";
    const std::string name = file.string();
    const auto status = fs::status(file, ec);
    if (ec || !fs::exists(status)) throw RecordingError(Excerpt(name, 200) + ": cannot be read");
    // Checked before the file is opened, since opening a named pipe would wait for a writer.
    if (!fs::is_regular_file(status)) throw RecordingError(Excerpt(name, 200) + ": a recording is a regular file");
    const uintmax_t size = fs::file_size(file, ec);
    // Refuses a large file before reading it. Where the size cannot be had, LineReader's own count
    // of bytes still holds the limit.
    if (!ec && size > kMaxBytes)
        throw RecordingError(fmt::format("{}: a recording is at most {} MiB; this one is {} bytes", Excerpt(name, 200),
                                         kMaxBytes >> 20, size));
    std::ifstream in(file, std::ios::binary);
    if (!in) throw RecordingError(Excerpt(name, 200) + ": cannot be read");
    Replay r;
    r.name_ = Excerpt(name, 200);
    r.Parse(in);
    return r;
}

// Takes the header from the first line that is not blank and hands the others to ParseLine, so a
// damaged recording fails here and not halfway through a replay.
void Replay::Parse(std::istream& in) {
    LineReader lines(in, name_);
    std::string_view line;
    int n = 1;
    bool header = false;
    for (; lines.Next(line, n); ++n) {
        const std::string where = name_ + ":" + std::to_string(n);
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        if (ended_) throw RecordingError(where + ": a line after the recording's closing line");
        nlohmann::json j;
        try {
            j = ParseJson(line, where, kMaxDepth, /*comments=*/false);
        } catch (const JsonFileError& err) {
            if (lines.LastLineCut())
                throw RecordingError(where + ": the recording is cut short in the middle of its last line");
            if (err.tooDeep) throw RecordingError(where + ": nested deeper than 4 arrays and objects");
            throw RecordingError(Excerpt(err.what(), where.size() + 180));
        }
        if (!j.is_object()) throw RecordingError(where + ": each line is a JSON object");
        if (!header) {
            if (!j.contains("recording"))
                throw RecordingError(where + ": not a recording: the first line is not a recording's header");
            const auto& v = j["recording"];
            if (!v.is_number_integer() || v.get<int64_t>() != RecordingHeader::kVersion)
                throw RecordingError(where + ": a recording of version " + Excerpt(v.dump(), 20) + "; this build reads version " +
                                     std::to_string(RecordingHeader::kVersion));
            auto need = [&](const char* key, bool ok, const char* what) {
                if (!j.contains(key) || !ok) throw RecordingError(where + ": the header's \"" + key + "\" is missing or not " + what);
            };
            // Each condition asks contains first: it is worked out before need is entered, and
            // reading a missing key of a non-const json would add it as null.
            need("build", j.contains("build") && j["build"].is_string(), "a text");
            need("seed", j.contains("seed") && j["seed"].is_number_unsigned(), "a whole number");
            need("dt", j.contains("dt") && j["dt"].is_number() && j["dt"].get<double>() > 0 && j["dt"].get<double>() <= 1,
                 "a frame time in (0, 1]");
            for (const char* flag : {"fixedDt", "headless", "developer"})
                need(flag, j.contains(flag) && j[flag].is_boolean(), "true or false");
            need("storeKeys", j.contains("storeKeys") && j["storeKeys"].is_number_unsigned(), "a whole number");
            if (j.contains("scene") && !j["scene"].is_string()) throw RecordingError(where + ": the header's \"scene\" is not a path");
            header_.build = j["build"];
            header_.seed = j["seed"];
            header_.dt = static_cast<float>(j["dt"].get<double>());
            header_.fixedDt = j["fixedDt"];
            header_.headless = j["headless"];
            header_.developer = j["developer"];
            header_.scene = j.value("scene", std::string());
            storeKeys_ = j["storeKeys"];
            header = true;
            continue;
        }
        ParseLine(j, where);
    }
    if (!header) throw RecordingError(name_ + ": empty: not a recording");
    expected_.clear();  // checking the sums built it; the replay builds it again as it plays
    if (!ended_)
        throw RecordingError(fmt::format("{}: cut short: it has no closing line (it holds {} frames)", name_,
                                         header_.fixedDt ? lastFrame_ : std::max<uint64_t>(lastFrame_, times_.size())));
}

// Tells the kind of a line by the keys it has, tried in this order: store, end, dts, sum, screen,
// then input events. The json is const here, so a key has to be known to exist before it is read
// with [].
void Replay::ParseLine(const nlohmann::json& j, const std::string& where) {
    auto fail = [&](const std::string& what) { throw RecordingError(where + ": " + what); };
    if (j.contains("store")) {
        if (sawFrames_) fail("the store comes before the frames");
        if (!j["store"].is_object()) fail("\"store\" is an object of keys");
        for (const auto& [key, v] : j["store"].items()) {
            if (!v.is_object() || !v.contains("type") || !v.contains("value") || !v["value"].is_number())
                fail("the stored key '" + Excerpt(key) + "' is not {\"type\": ..., \"value\": number}");
            Prefs::Value value;
            if (v["type"] == "int" && v["value"].is_number_integer() && v["value"].get<int64_t>() >= INT32_MIN &&
                v["value"].get<int64_t>() <= INT32_MAX) {
                value.type = Prefs::Type::Int;
                value.i = static_cast<int32_t>(v["value"].get<int64_t>());
            } else if (v["type"] == "float") {
                value.type = Prefs::Type::Float;
                value.f = static_cast<float>(v["value"].get<double>());
            } else {
                fail("the stored key '" + Excerpt(key) + "' is neither a 32-bit int nor a float");
            }
            if (!store_.emplace(key, value).second) fail("the stored key '" + Excerpt(key) + "' comes twice");
        }
        return;
    }
    if (j.contains("end")) {
        // The closing line ties the counts together: no line beyond the end, a time for each frame
        // unless the frame time is fixed, all the store keys, and a fingerprint of the very last
        // frame.
        if (!IsWhole(j["end"])) fail("\"end\" is the number of frames");
        frames_ = j["end"];
        if (frames_ < lastFrame_) fail(fmt::format("the recording ends at frame {} but has lines of frame {}", frames_, lastFrame_));
        if (!header_.fixedDt && times_.size() != frames_)
            fail(fmt::format("the recording ends at frame {} but holds the times of {} frames", frames_, times_.size()));
        if (store_.size() != storeKeys_)
            fail(fmt::format("the store holds {} keys; the header says {}", store_.size(), storeKeys_));
        // every recording ends with a fingerprint of its last frame: a count beyond it is damage
        if (checkpoints_.empty() || checkpoints_.back().frame != frames_)
            fail(fmt::format("the recording ends at frame {} but its last fingerprint is of frame {}", frames_,
                             checkpoints_.empty() ? 0 : checkpoints_.back().frame));
        ended_ = true;
        return;
    }
    if (!j.contains("f") || !IsWhole(j["f"])) fail("a frame's line needs \"f\", its frame number");
    if (!checkpoints_.empty() && checkpoints_.back().last) fail("a line after the last fingerprint but the closing line");
    if (!sawFrames_ && store_.size() != storeKeys_)
        fail(fmt::format("the store holds {} keys; the header says {}", store_.size(), storeKeys_));
    sawFrames_ = true;
    const uint64_t f = j["f"];
    // frame times come in runs, each from the frame after the last run's
    if (!j.contains("dts") && f < lastFrame_) fail(fmt::format("frame {} comes after frame {}", f, lastFrame_));
    // Times are written at a checkpoint, after the input of the frames they cover, so their number
    // may be below that of the line before. Input of frame 30 can stand ahead of the times from
    // frame 0, and lastFrame_ is left alone here.
    if (j.contains("dts")) {
        if (header_.fixedDt) fail("frame times in a recording of a fixed frame time");
        if (f != times_.size()) fail(fmt::format("frame times from frame {}, but frame {} is next", f, times_.size()));
        if (!j["dts"].is_array()) fail("\"dts\" is a list of frame times in microseconds");
        for (const auto& dt : j["dts"]) {
            if (!dt.is_number_unsigned() || dt.get<uint64_t>() == 0 || dt.get<uint64_t>() > 1000000)
                fail("a frame time is a whole number of microseconds, 1 to 1000000");
            times_.push_back(dt.get<uint32_t>());
        }
        return;
    }
    lastFrame_ = f;
    if (j.contains("sum")) {
        const auto sum = ReadHex(j["sum"], 16);
        if (!sum) fail("\"sum\" is 16 hexadecimal digits");
        if (!checkpoints_.empty() && checkpoints_.back().last) fail("a fingerprint after the last one");
        Checkpoint c;
        c.frame = f;
        c.sum = *sum;
        c.last = j.contains("last");
        if (c.last && !j["last"].is_boolean()) fail("\"last\" is true");
        // the last may follow one of its own frame: the input after it changed the state
        if (!checkpoints_.empty() && (checkpoints_.back().frame > f || (checkpoints_.back().frame == f && !c.last)))
            fail(fmt::format("a second fingerprint of frame {}", f));
        if (!j.contains("set") || !j["set"].is_object()) fail("a fingerprint's \"set\" is an object");
        for (const auto& [key, hash] : j["set"].items()) {
            const auto k = ReadHex(key, 8);
            const auto h = ReadHex(hash, 8);
            if (!k || !h) fail("a fingerprint's parts are 8 hexadecimal digits each");
            c.set[static_cast<uint32_t>(*k)] = static_cast<uint32_t>(*h);
        }
        if (j.contains("gone")) {
            if (!j["gone"].is_array()) fail("a fingerprint's \"gone\" is a list");
            for (const auto& key : j["gone"]) {
                const auto k = ReadHex(key, 8);
                if (!k) fail("a fingerprint's parts are 8 hexadecimal digits each");
                c.gone.push_back(static_cast<uint32_t>(*k));
            }
        }
        // The parts must add up to the sum: what tells a damaged line from a drift later.
        for (const uint32_t k : c.gone) expected_.erase(k);
        for (const auto& [k, h] : c.set) expected_[k] = h;
        if (Fingerprint::Sum(expected_) != c.sum) fail("the fingerprint's parts do not add up to its sum (a damaged line)");
        checkpoints_.push_back(std::move(c));
        return;
    }
    if (j.contains("screen")) {
        const auto& s = j["screen"];
        if (!s.is_array() || s.size() != 2 || !s[0].is_number() || !s[1].is_number() || !(s[0].get<double>() > 0) ||
            !(s[1].get<double>() > 0) || s[0].get<double>() > 1e6 || s[1].get<double>() > 1e6)
            fail("\"screen\" is [width, height] in pixels");
        // (0, 0) stands for no size yet, so the first screen line fills this and later ones are
        // only events.
        if (screenAtStart_ == Vec2(0, 0))
            screenAtStart_ = {static_cast<float>(s[0].get<double>()), static_cast<float>(s[1].get<double>())};
        events_.emplace_back(f, j);
        return;
    }
    if (!j.contains("t")) fail("not a line of a recording");
    try {
        ScriptPlayer::CheckEvent(j, where);
    } catch (const std::runtime_error& e) {
        throw RecordingError(e.what());
    }
    if (j.contains("dump") || j.contains("quit")) fail("a recording holds no dump or quit lines");
    if (j.contains("pointer") && !j.contains("x")) fail("a recorded pointer event has its place");
    if (j.contains("x") && !(std::abs(j["x"].get<double>()) <= 1e30 && std::abs(j["y"].get<double>()) <= 1e30))
        fail("a pointer place beyond the screen");
    events_.emplace_back(f, j);
}

namespace {

std::string NameOf(const Fingerprint& f, uint32_t key) {
    auto it = f.names.find(key);
    return it != f.names.end() ? it->second : "part " + Hex(key, 8);
}

}  // namespace

// Frames past the recorded times get the header's frame time, which also serves every frame when
// it is fixed.
float Replay::FrameTime(uint64_t frame) const {
    if (header_.fixedDt || frame >= times_.size()) return header_.dt;
    return FrameTimeOfMicros(times_[frame]);
}

// nextEvent_ only moves forward, so frames have to be fed in rising order. Input that came after
// the last frame carries the frame count itself, 600 in a run whose frames are 0 to 599, so it
// needs a Feed with that number before the closing Check.
void Replay::Feed(World& world, Scene& scene, uint64_t frame) {
    while (nextEvent_ < events_.size() && events_[nextEvent_].first <= frame)
        ScriptPlayer::Apply(world, scene, events_[nextEvent_++].second, /*clampToScreen=*/false);
}

// Here frames is the number of frames finished: 0 for the opening fingerprint, then one call after
// each frame, and a closing call with end true. Returns true as well when the recording has
// nothing to compare at this point.
bool Replay::Check(World& world, uint64_t frames, std::string& message, bool end) {
    // the same share of the fingerprint as the recording took after this frame
    if (frames > 0 && !end) watch_.AfterFrame(world);
    while (nextCheckpoint_ < checkpoints_.size() && checkpoints_[nextCheckpoint_].frame < frames) {
        // a checkpoint passed unchecked cannot be: keep the expectation whole anyway
        const Checkpoint& c = checkpoints_[nextCheckpoint_++];
        for (const uint32_t k : c.gone) expected_.erase(k);
        for (const auto& [k, h] : c.set) expected_[k] = h;
    }
    if (nextCheckpoint_ >= checkpoints_.size() || checkpoints_[nextCheckpoint_].frame != frames) return true;
    // The last fingerprint may share its frame with an ordinary one and include input given after
    // that frame, so it waits for the closing call.
    if (checkpoints_[nextCheckpoint_].last && !end) return true;
    const bool first = nextCheckpoint_ == 0;
    const Checkpoint& c = checkpoints_[nextCheckpoint_++];
    // A checkpoint holds only changes, so expected_ has to take them in before it can be compared
    // with the whole state.
    for (const uint32_t k : c.gone) expected_.erase(k);
    for (const auto& [k, h] : c.set) expected_[k] = h;
    Fingerprint now;
    // Has to match the recorder's choice: Whole for the opening and the last fingerprint,
    // EndSecond for the others. Either call also begins a new second in the watch, so a different
    // choice would shift the shares of later frames.
    now.parts = first || c.last ? watch_.Whole(world) : watch_.EndSecond(world);
    if (Fingerprint::Sum(now.parts) == c.sum && now.parts == expected_) return true;
    // Names cost a path for every object, so they are gathered only once a difference is found.
    now.names = TakeFingerprint(world, /*withNames=*/true).names;
    std::vector<std::string> differ;
    size_t missing = 0;
    for (const auto& [key, hash] : now.parts) {
        auto it = expected_.find(key);
        if (it == expected_.end())
            differ.push_back(NameOf(now, key) + " (not in the recording)");
        else if (it->second != hash)
            differ.push_back(NameOf(now, key));
    }
    // A missing part has no object left to take a name from, so these are counted and not listed.
    for (const auto& [key, hash] : expected_)
        if (!now.parts.count(key)) ++missing;
    std::string list;
    constexpr size_t kShown = 12;
    for (size_t i = 0; i < differ.size() && i < kShown; ++i) list += (i ? ", " : "") + differ[i];
    if (differ.size() > kShown) list += fmt::format(" and {} more", differ.size() - kShown);
    if (missing) list += fmt::format("{}{} of the recording's objects missing", list.empty() ? "" : "; ", missing);
    message = fmt::format("the replay parted from its recording at frame {} ({:.3f} s): {}", frames,
                          world.scene().time.unscaledTime, list);
    return false;
}


}  // namespace outpost
