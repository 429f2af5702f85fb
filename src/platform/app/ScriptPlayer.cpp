#include "platform/app/ScriptPlayer.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "platform/app/World.h"
#include "platform/core/Excerpt.h"
#include "platform/core/JsonFile.h"
#include "platform/core/Scene.h"
#include "platform/core/PrivateFiles.h"
#include "platform/ui/Canvas.h"

namespace outpost {

namespace {

// The keys that name an event. Check, its message and the branches of Feed must agree on this
// list.
const char* const kKinds[] = {"pointer", "click", "key", "focus", "background", "ad", "dump", "quit"};

void Check(const nlohmann::json& e, const std::string& where) {
    auto fail = [&](const std::string& what) { throw std::runtime_error(where + ": " + what); };
    if (!e.is_object()) fail("each line is a JSON object");
    if (!e.contains("t") || !e["t"].is_number() || !std::isfinite(e["t"].get<double>()) || e["t"].get<double>() < 0)
        fail("\"t\" must be a time in seconds, 0 or more");
    int kinds = 0;
    for (const char* k : kKinds) kinds += e.contains(k) ? 1 : 0;
    if (kinds != 1) fail("give exactly one of pointer, click, key, focus, background, ad, dump, quit");
    if (e.contains("pointer")) {
        const auto& p = e["pointer"];
        if (!p.is_string() || (p != "down" && p != "drag" && p != "up")) fail("\"pointer\" is down, drag or up");
        if (p != "up" && (!e.contains("x") || !e.contains("y") || !e["x"].is_number() || !e["y"].is_number()))
            fail("pointer down and drag need \"x\" and \"y\"");
        // an up may give its place too, but then all of it
        if ((e.contains("x") || e.contains("y")) &&
            (!e.contains("x") || !e.contains("y") || !e["x"].is_number() || !e["y"].is_number()))
            fail("a pointer place is \"x\" and \"y\", both numbers");
    }
    if (e.contains("click") && !e["click"].is_string()) fail("\"click\" is an object path");
    if (e.contains("key")) {
        if (!e["key"].is_string()) fail("\"key\" is a key name");
        if (!e.contains("down") || !e["down"].is_boolean()) fail("a key event needs \"down\": true or false");
    }
    for (const char* k : {"focus", "background", "quit"})
        if (e.contains(k) && !e[k].is_boolean()) fail(std::string("\"") + k + "\" is true or false");
    if (e.contains("ad") && !e["ad"].is_string()) fail("\"ad\" is reward, close, click or fail");
    if (e.contains("dump")) {
        if (!e["dump"].is_string()) fail("\"dump\" is a file path");
        // A dump at a FIFO would hold the game up for ever, at a device it would be lost.
        const std::string file = e["dump"].get<std::string>();
        if (const std::string problem = OutputFileProblem(file); !problem.empty())
            fail("\"dump\" " + Excerpt(file) + " " + problem);
    }
}

// One line as an event: valid JSON nested at most kMaxDepth deep, and a well-formed event.
nlohmann::json Parse(std::string_view line, const std::string& where) {
    nlohmann::json e;
    try {
        // Comments are off inside a line; a line that is wholly a comment was already skipped by
        // Blank.
        e = ParseJson(line, where, ScriptPlayer::kMaxDepth, /*comments=*/false);
    } catch (const JsonFileError& err) {
        if (err.tooDeep)
            throw std::runtime_error(where + ": nested deeper than " + std::to_string(ScriptPlayer::kMaxDepth) +
                                     " arrays and objects");
        // the parser quotes what it last read, which can be most of the line
        const std::string said = err.what();
        // The limit grows with the place and the fixed prefix, so a long path does not eat into
        // the 160 left for the parser's own words.
        throw std::runtime_error(Excerpt(said, where.size() + std::string_view(": not valid JSON: ").size() + 160));
    }
    Check(e, where);
    return e;
}

// FNV-1a: enough to tell that a line is not the one that was checked.
uint32_t HashOf(std::string_view line) {
    uint32_t h = 2166136261u;
    // The cast keeps bytes above 127 from being sign-extended where char is signed, and the
    // unsigned product wraps at 32 bits as the hash requires.
    for (const char c : line) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    return h;
}

bool Blank(std::string_view line) {
    // The carriage return counts as space, so an empty line of a file with CRLF endings is blank
    // too.
    const size_t first = line.find_first_not_of(" \t\r");
    return first == std::string_view::npos || line.substr(first, 2) == "//";
}

// Reads lines of at most kMaxLineBytes, counting the bytes it has gone past.
class LineReader {
public:
    // One byte more than the longest line, for the terminator that getline writes. The name is
    // held by reference and must outlive the reader.
    LineReader(std::istream& in, const std::string& name)
        : in_(in), name_(name), buf_(ScriptPlayer::kMaxLineBytes + 1) {}

    // The next line, or false at the end of the text.
    bool Next(std::string_view& line, int lineNumber) {
        // Overwrites the buffer, so a line handed out earlier is valid only until this call.
        in_.getline(buf_.data(), static_cast<std::streamsize>(buf_.size()));
        const std::streamsize n = in_.gcount();
        if (in_.bad()) throw std::runtime_error(name_ + ": cannot be read");
        // A full buffer sets failbit alone, while the end of the text with nothing read sets
        // failbit and eofbit together; testing eof tells the two apart.
        if (in_.fail() && !in_.eof())
            throw std::runtime_error(name_ + ":" + std::to_string(lineNumber) + ": a line is longer than " +
                                     std::to_string(ScriptPlayer::kMaxLineBytes) + " bytes");
        if (n == 0 && in_.eof()) return false;
        // The count includes the newline, so the offset is where the next line starts. For "ab"
        // and "cd" with one newline between them it is 3, then 5.
        offset_ += static_cast<uint64_t>(n);
        // the line without its newline; the last one may have none
        line = std::string_view(buf_.data(), static_cast<size_t>(in_.eof() ? n : n - 1));
        return true;
    }
    uint64_t Offset() const { return offset_; }

private:
    std::istream& in_;
    const std::string& name_;
    std::vector<char> buf_;
    uint64_t offset_ = 0;
};

// A size of 0 means the exact size is not known, and the message says "larger" instead.
std::runtime_error TooLarge(const std::string& name, uintmax_t bytes) {
    return std::runtime_error(name + ": a script is at most " +
                              std::to_string(ScriptPlayer::kMaxBytes >> 20) + " MiB; this one is " +
                              (bytes ? std::to_string(bytes) + " bytes" : "larger"));
}

}  // namespace

void ScriptPlayer::CheckEvent(const nlohmann::json& event, const std::string& where) { Check(event, where); }

ScriptPlayer::ScriptPlayer() = default;
ScriptPlayer::ScriptPlayer(ScriptPlayer&&) noexcept = default;
ScriptPlayer& ScriptPlayer::operator=(ScriptPlayer&&) noexcept = default;
ScriptPlayer::~ScriptPlayer() = default;

ScriptPlayer ScriptPlayer::Load(std::unique_ptr<std::istream> in, const std::string& name) {
    ScriptPlayer s;
    s.name_ = name;
    LineReader lines(*in, name);
    std::string_view line;
    uint64_t start = 0;
    // The start moves on in the loop's step, which a skipped blank line also runs, so it is right
    // for the line being read.
    for (int n = 1; lines.Next(line, n); ++n, start = lines.Offset()) {
        if (lines.Offset() > kMaxBytes) throw TooLarge(name, 0);  // grew since its size was read
        if (Blank(line)) continue;
        // Parsed to be checked and for its time; the event itself is dropped and read again when
        // due.
        const nlohmann::json e = Parse(line, name + ":" + std::to_string(n));
        s.events_.push_back({e["t"].get<double>(), start, n, HashOf(line)});
    }
    // Stable, so events with the same time play in the order of their lines: a down and an up both
    // at 1.0 stay in that sequence.
    std::stable_sort(s.events_.begin(), s.events_.end(), [](const Event& a, const Event& b) { return a.t < b.t; });
    // The stream is kept for Read, which seeks in it for each event.
    s.source_ = std::move(in);
    return s;
}

ScriptPlayer ScriptPlayer::FromText(const std::string& text, const std::string& name) {
    if (text.size() > kMaxBytes) throw TooLarge(name, text.size());
    return Load(std::make_unique<std::istringstream>(text), name);
}

ScriptPlayer ScriptPlayer::FromFile(const std::filesystem::path& file) {
    const std::string name = file.string();
    std::error_code ec;
    const auto status = std::filesystem::status(file, ec);
    if (ec || !std::filesystem::exists(status)) throw std::runtime_error(name + ": cannot be read");
    // a directory, a device such as /dev/zero or a pipe has no end or no lines to check first
    if (!std::filesystem::is_regular_file(status))
        throw std::runtime_error(name + ": a script is a regular file");
    const uintmax_t size = std::filesystem::file_size(file, ec);
    // A size that cannot be read is let through here, since Load measures the text again as it
    // goes.
    if (!ec && size > kMaxBytes) throw TooLarge(name, size);
    // Binary, so that the bytes counted while loading are the positions that Read seeks to.
    auto in = std::make_unique<std::ifstream>(file, std::ios::binary);
    if (!*in) throw std::runtime_error(name + ": cannot be read");
    return Load(std::move(in), name);
}

nlohmann::json ScriptPlayer::Read(const Event& e) {
    const std::string where = name_ + ":" + std::to_string(e.line);
    // Loading ran into the end of the text and left the stream failed; seekg would do nothing
    // until that is cleared.
    source_->clear();
    source_->seekg(static_cast<std::streamoff>(e.offset));
    LineReader lines(*source_, name_);
    std::string_view line;
    // Three signs of a change: the seek failed, the text now ends before this line, or the line's
    // hash differs.
    if (!*source_ || !lines.Next(line, e.line) || HashOf(line) != e.hash)
        throw std::runtime_error(where + ": the script changed while it ran");
    return Parse(line, where);
}

void ScriptPlayer::Feed(World& world, Scene& scene, double now) {
    while (next_ < events_.size() && events_[next_].t <= now + 1e-9 && !quit_) {
        const nlohmann::json e = Read(events_[next_++]);
        if (e.contains("dump")) {
            onDump.Emit(e["dump"].get<std::string>());
        } else if (e.contains("quit")) {
            quit_ = e["quit"].get<bool>();
        } else {
            // What reaches the game other than through its input (focus, background, an
            // advertisement's outcome) is told to whoever records the run.
            if (e.contains("focus") || e.contains("background") || e.contains("ad")) onBroadcast.Emit(e);
            Apply(world, scene, e);
        }
    }
}

void ScriptPlayer::Apply(World& world, Scene& scene, const nlohmann::json& e, bool clampToScreen) {
    Input& in = scene.input;
    if (e.contains("pointer")) {
        const std::string kind = e["pointer"];
        PointerEvent p;
        p.kind = kind == "down" ? PointerEvent::Kind::Down : kind == "drag" ? PointerEvent::Kind::Drag : PointerEvent::Kind::Up;
        if (e.contains("x") && !clampToScreen) {
            // A recording's place, exactly as the game had it (a drag may leave the window).
            p.position = Vec2(static_cast<float>(e["x"].get<double>()), static_cast<float>(e["y"].get<double>()));
        } else if (e.contains("x")) {
            // Reference pixels: 1920 high, as wide as the screen's shape makes it. A place
            // beyond the edge (or beyond the range of a float) is the edge.
            const Vec2 screen = world.device.ScreenSize();
            const double height = Canvas::kReferenceHeight;
            const double width = screen.y > 0 ? height * screen.x / screen.y : Canvas::kReferenceWidth;
            p.position = Vec2(static_cast<float>(std::clamp(e["x"].get<double>(), 0.0, width)),
                              static_cast<float>(std::clamp(e["y"].get<double>(), 0.0, height)));
        } else {
            p.position = in.pointerPosition;
        }
        in.pointerPosition = p.position;
        in.pointerHeld = p.kind != PointerEvent::Kind::Up;
        in.pointerEvents.push_back(p);
    } else if (e.contains("click")) {
        in.clicks.push_back(e["click"].get<std::string>());
    } else if (e.contains("key")) {
        if (e["down"].get<bool>())
            in.keysDown.insert(e["key"].get<std::string>());
        else
            in.keysDown.erase(e["key"].get<std::string>());
    } else if (e.contains("focus")) {
        scene.BroadcastFocus(e["focus"].get<bool>());
    } else if (e.contains("background")) {
        scene.BroadcastBackground(e["background"].get<bool>());
    } else if (e.contains("ad")) {
        auto& handlers = world.AppState<ScriptHooks>().handlers;
        if (auto it = handlers.find("ad"); it != handlers.end()) it->second.Emit(e);
    } else if (e.contains("screen")) {
        world.device.SetScreenSize({static_cast<float>(e["screen"][0].get<double>()),
                                    static_cast<float>(e["screen"][1].get<double>())});
    }
}

}  // namespace outpost
