#pragma once

#include <set>
#include <string>
#include <vector>

#include "platform/core/MathTypes.h"

namespace outpost {

// Input gathered for one frame, in reference-screen pixels (1080 x 1920, y down). The shell
// (window or script) fills it; the UI routes pointer events; game code reads steering keys.
struct PointerEvent {
    enum class Kind { Down, Drag, Up };
    Kind kind = Kind::Down;
    Vec2 position{0, 0};
};

class Input {
public:
    std::vector<PointerEvent> pointerEvents;  // this frame's, in order
    std::vector<std::string> clicks;          // scripted clicks on UI elements by object path
    std::set<std::string> keysDown;           // "W", "A", "Left", ...
    Vec2 pointerPosition{0, 0};
    bool pointerHeld = false;

    bool Key(const std::string& name) const { return keysDown.count(name) != 0; }
    void BeginFrame() {
        pointerEvents.clear();
        clicks.clear();
    }
};

}  // namespace outpost
