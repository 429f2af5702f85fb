#pragma once

#include <filesystem>
#include <functional>

#include "platform/app/FrameDriver.h"

namespace outpost {

class World;
struct CommandLine;
class ScriptPlayer;
class RunSession;

using GameSetup = std::function<void(World&)>;

// The whole program: parse the flags, make the world (engine types, then the game's), load
// the scene and run it in the shell the flags ask for. Returns the process exit code:
// 0 success, 1 a bad scene/template/config file, 2 bad flags or script (or a --prefs path that
// is not a store file), 3 any other error; or, in a driven run, what the driver returns.
// `makeDriver` (optional) is asked, once the scene is loaded, for something that plays the run.
int RunApp(int argc, char** argv, const GameSetup& setupGame, const FrameDriverFactory& makeDriver = {});

// Runs a loaded world without window or sound for the frames the flags ask for; with a
// driver and no --seconds or --frames, until the driver is finished, and its exit code is
// the run's. A session (optional) records the run or plays a recording again.
int RunHeadless(World& world, const CommandLine& cmd, ScriptPlayer& script, FrameDriver* driver = nullptr,
                RunSession* session = nullptr);

// Where the assets are: next to the executable (build tree) or in ../share/outpost/assets
// (installed), never the working directory.
std::filesystem::path FindAssetsDir();

}  // namespace outpost
