#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Signal.h"

namespace outpost {

class Scene;
class World;

// Handlers of script events that belong to services ("ad": the next outcome of the local ad
// network). Services register here; the world keeps it across reloads.
struct ScriptHooks {
    std::map<std::string, Signal<const nlohmann::json&>> handlers;
};

// Timed input from a script file of JSON lines (docs/headless.md):
//   {"t":1.0,"pointer":"down","x":540,"y":1500}   {"t":4,"click":"Canvas/Settings/Button"}
//   {"t":5,"key":"W","down":true}   {"t":6,"focus":false}   {"t":6,"background":true}
//   {"t":7,"ad":"reward"}   {"t":8,"dump":"a.json"}   {"t":9,"quit":true}
// Loading checks every line and keeps only each event's time and place in the text; an event
// is read again from there when it is due, so a long script costs a few bytes an event. A line
// that changed since it was checked is an error, not an event.
class ScriptPlayer {
public:
    static constexpr uintmax_t kMaxBytes = uintmax_t{64} << 20;  // a script, in bytes
    static constexpr size_t kMaxLineBytes = 8192;                // one line, its newline aside
    static constexpr int kMaxDepth = 4;                          // arrays and objects in a line

    ScriptPlayer();
    ScriptPlayer(ScriptPlayer&&) noexcept;
    ScriptPlayer& operator=(ScriptPlayer&&) noexcept;
    ~ScriptPlayer();

    // Throws std::runtime_error naming the file and line of a bad entry; a script that is not
    // a regular file, is larger than kMaxBytes or has a line longer than kMaxLineBytes is
    // refused whole.
    static ScriptPlayer FromFile(const std::filesystem::path& file);
    static ScriptPlayer FromText(const std::string& text, const std::string& name = "<script>");

    // Hands every event due by `now` (seconds since start) to the scene, in time order.
    // Pointer places are held to the screen.
    void Feed(World& world, Scene& scene, double now);
    // One input event of a script (pointer, click, key, focus, background, ad) handed to the
    // scene as a due line of a script is: what a driver gives through it replays the same.
    // Hands one input line to the scene. Script places are kept on the screen; a recording's
    // (clampToScreen false) are taken exactly as they were handled.
    static void Apply(World& world, Scene& scene, const nlohmann::json& event, bool clampToScreen = true);
    bool QuitRequested() const { return quit_; }
    bool Done() const { return next_ >= events_.size(); }
    size_t Size() const { return events_.size(); }
    // Raised for {"dump": path}; the shell writes the dump there.
    Signal<const std::filesystem::path&> onDump;
    // Raised for the events the game gets at once rather than with its next frame (focus,
    // background, ad outcomes), as they are handed over: a recording keeps them.
    Signal<const nlohmann::json&> onBroadcast;

    // Throws std::runtime_error, `where` first, unless `event` is a well-formed script line.
    static void CheckEvent(const nlohmann::json& event, const std::string& where);

private:
    struct Event {
        double t = 0;
        uint64_t offset = 0;  // of its line in the text
        int line = 0;
        uint32_t hash = 0;  // of its line, to tell a line changed since it was checked
    };
    static ScriptPlayer Load(std::unique_ptr<std::istream> in, const std::string& name);
    nlohmann::json Read(const Event& e);

    std::unique_ptr<std::istream> source_;
    std::string name_;
    std::vector<Event> events_;
    size_t next_ = 0;
    bool quit_ = false;
};

}  // namespace outpost
