#pragma once

#include <filesystem>
#include <map>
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
class ScriptPlayer {
public:
    struct Event {
        double t = 0;
        nlohmann::json body;
        int line = 0;
    };

    ScriptPlayer() = default;
    // Throws std::runtime_error naming the file and line of a bad entry.
    static ScriptPlayer FromFile(const std::filesystem::path& file);
    static ScriptPlayer FromText(const std::string& text, const std::string& name = "<script>");

    // Hands every event due by `now` (seconds since start) to the scene, in time order.
    void Feed(World& world, Scene& scene, double now);
    bool QuitRequested() const { return quit_; }
    bool Done() const { return next_ >= events_.size(); }
    const std::vector<Event>& Events() const { return events_; }
    // Raised for {"dump": path}; the shell writes the dump there.
    Signal<const std::filesystem::path&> onDump;

private:
    std::vector<Event> events_;
    size_t next_ = 0;
    bool quit_ = false;
};

}  // namespace outpost
