#pragma once

#include <filesystem>
#include <functional>

namespace outpost {

class World;
struct CommandLine;
class ScriptPlayer;

using GameSetup = std::function<void(World&)>;

// The whole program: parse the flags, make the world (engine types, then the game's), load
// the scene and run it in the shell the flags ask for. Returns the process exit code:
// 0 success, 1 a bad scene/template/config file, 2 bad flags or script (or a --prefs path that
// is not a store file), 3 any other error.
int RunApp(int argc, char** argv, const GameSetup& setupGame);

// Runs a loaded world without window or sound for the frames the flags ask for.
int RunHeadless(World& world, const CommandLine& cmd, ScriptPlayer& script);

// Where the assets are: next to the executable (build tree) or in ../share/outpost/assets
// (installed), never the working directory.
std::filesystem::path FindAssetsDir();

}  // namespace outpost
