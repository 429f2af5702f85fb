#pragma once

namespace outpost {

class World;
struct CommandLine;
class ScriptPlayer;
class FrameDriver;
class RunSession;

// Runs a loaded world in a window (or, with --offscreen, on an offscreen GL surface) until
// the window closes, the game quits, or the flags' time runs out. Offscreen runs step a fixed
// frame time like headless ones; windowed runs follow the clock at the target frame rate.
// Returns the process exit code (3 when no surface can be made). A driver (optional) is handed
// every frame, as in RunHeadless, and its screenshot requests are written. A session
// (optional) records the run, or plays a recording again at the pace it was recorded.
int RunWindowShell(World& world, const CommandLine& cmd, ScriptPlayer& script, FrameDriver* driver = nullptr,
                   RunSession* session = nullptr);

// Whether a window can be shown: a display SDL can open, and not one of its drivers that show
// nothing (offscreen, dummy), which would run a window nobody sees at full speed for ever.
// Says why not on stderr. Asked before anything else is touched, for a run that wants a window.
bool CanShowWindow();

}  // namespace outpost
