#include "platform/app/App.h"

#include <unistd.h>

#include <cstdlib>
#include <iostream>

#include "platform/app/CommandLine.h"
#include "platform/app/Dump.h"
#include "platform/app/MemoryLog.h"
#include "platform/app/ScriptPlayer.h"
#include "platform/app/WindowShell.h"
#include "platform/core/JsonFile.h"
#include "platform/core/Scene.h"
#include "platform/core/Signal.h"
#include "platform/app/World.h"
#include "platform/app/EngineTypes.h"
#include "platform/scene/SceneError.h"
#include "platform/services/UserData.h"
#include "platform/ui/Text.h"

namespace outpost {

namespace fs = std::filesystem;

fs::path FindAssetsDir() {
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const fs::path dir = exe.parent_path();
    for (const fs::path& candidate : {dir / "assets", dir / ".." / "share" / "outpost" / "assets"})
        if (fs::is_directory(candidate / "scenes", ec)) return fs::weakly_canonical(candidate, ec);
    return dir / "assets";
}

namespace {

void PrintTexts(World& world, const CommandLine& cmd) {
    for (const std::string& path : cmd.print) {
        SceneObject* o = world.scene().Find(path);
        Text* t = o ? o->GetComponent<Text>() : nullptr;
        std::cout << path << ": " << (t ? t->text : std::string("(no text there)")) << "\n";
    }
}

}  // namespace

int RunHeadless(World& world, const CommandLine& cmd, ScriptPlayer& script, FrameDriver* driver) {
    Scene& scene = world.scene();
    const ScopedConnection dumps = script.onDump.Connect([&world](const fs::path& file) { WriteDump(world, file); });
    MemoryLog memoryLog;
    if (!cmd.memoryLog.empty() && !memoryLog.Open(cmd.memoryLog, world.runLabel)) return 3;
    // A driver plays until it is finished unless the flags bound the run.
    const bool bounded = !driver || cmd.seconds || cmd.frames;
    const uint64_t frames = bounded ? cmd.HeadlessFrames() : 0;
    double elapsed = 0;
    for (uint64_t i = 0; !bounded || i < frames; ++i) {
        if (driver && driver->Finished()) break;
        script.Feed(world, scene, elapsed);
        if (script.QuitRequested()) break;
        if (driver) driver->BeforeFrame(world, elapsed);
        scene.Frame(cmd.dt);
        elapsed += cmd.dt;
        memoryLog.Sample(elapsed, scene.time.frameCount);
    }
    world.prefs.Commit();
    const int driven = driver ? driver->EndRun(world) : 0;
    PrintTexts(world, cmd);
    if (!cmd.dump.empty() && !WriteDump(world, cmd.dump)) return 3;
    return driven;
}

int RunApp(int argc, char** argv, const GameSetup& setupGame, const FrameDriverFactory& makeDriver) {
    CommandLine cmd;
    try {
        cmd = ParseCommandLine(argc, argv);
    } catch (const std::exception& e) {
        std::cerr << "outpost: " << e.what() << "\n" << CommandLineUsage();
        return 2;
    }
    if (cmd.help) {
        std::cout << CommandLineUsage();
        return 0;
    }
    ScriptPlayer script;
    try {
        if (!cmd.script.empty()) script = ScriptPlayer::FromFile(cmd.script);
    } catch (const std::exception& e) {
        std::cerr << "outpost: " << e.what() << "\n";
        return 2;
    }
    try {

        WorldOptions options;
        options.assetsDir = FindAssetsDir();
        options.userDataDir = UserDataDir();
        options.prefsPath = cmd.prefs.empty() ? options.userDataDir / "prefs.sqlite" : cmd.prefs;
        options.seed = cmd.seed;
        // An offscreen run is as unattended as a headless one: an advertisement there ends by
        // itself after its reward, as in a headless run, so the same script plays the same game.
        options.headless = cmd.headless || cmd.offscreen;
#ifdef OUTPOST_DEVELOPER_PANEL
        options.developer = true;
#else
        options.developer = cmd.developer;
#endif
        World world(options);
        // Told once on stderr: the path names something that is not a store file.
        if (world.prefs.Refused()) return 2;
        RegisterEngineTypes(world);
        if (setupGame) setupGame(world);

        const fs::path sceneFile = cmd.scene.empty() ? options.assetsDir / "scenes" / "main.json" : cmd.scene;
        try {
            world.scene().Load(sceneFile);
        } catch (const SceneError& e) {
            std::cerr << "outpost: " << e.what() << "\n";
            return 1;
        }

        std::unique_ptr<FrameDriver> driver = makeDriver ? makeDriver(world, cmd) : nullptr;
        if (cmd.headless) return RunHeadless(world, cmd, script, driver.get());
        // window shell: a window, or an offscreen GL surface with --offscreen.
        return RunWindowShell(world, cmd, script, driver.get());
    } catch (const SceneError& e) {
        std::cerr << "outpost: " << e.what() << "\n";
        return 1;
    } catch (const JsonFileError& e) {  // a damaged configuration file
        std::cerr << "outpost: " << e.what() << "\n";
        return 1;
    } catch (const std::exception& e) {
        std::cerr << "outpost: error: " << e.what() << "\n";
        return 3;
    }
}

}  // namespace outpost
