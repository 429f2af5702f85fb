#include "platform/app/App.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>
#include <iostream>

#include "platform/app/CommandLine.h"
#include "platform/app/Dump.h"
#include "platform/app/MemoryLog.h"
#include "platform/app/ScriptPlayer.h"
#include "platform/app/WindowShell.h"
#include "platform/core/JsonFile.h"
#include "platform/core/PrivateFiles.h"
#include "platform/core/Scene.h"
#include "platform/core/Signal.h"
#include "platform/app/World.h"
#include "platform/app/EngineTypes.h"
#include "platform/scene/SceneError.h"
#include "platform/services/UserData.h"
#include "platform/ui/UiSystem.h"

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

// The files a run writes for the user: a path where nothing can ever be written (a FIFO, a
// device, a folder, a link) is refused before anything else is touched.
bool OutputPathsCanBeWritten(const CommandLine& cmd) {
    for (const fs::path* file : {&cmd.dump, &cmd.memoryLog, &cmd.screenshot}) {
        if (file->empty()) continue;
        if (const std::string problem = OutputFileProblem(*file); !problem.empty()) {
            std::cerr << "outpost: " << file->string() << ": " << problem << "\n";
            return false;
        }
    }
    return true;
}

// What ends the process when an exception cannot be caught (thrown from a destructor, or while
// another is on its way out: out of memory, that is where it mostly lands): one line that says
// what it was, and exit code 3, rather than the runtime's abort. The store needs nothing done:
// a commit that was cut short is rolled back by SQLite when the store is next opened.
[[noreturn]] void EndOnUncaughtException() {
    const char* what = "an error nothing could handle";
    std::string said;
    try {
        if (std::exception_ptr e = std::current_exception()) std::rethrow_exception(e);
    } catch (const std::bad_alloc&) {
        what = "out of memory; the game cannot run with the memory it is allowed";
    } catch (const std::exception& e) {
        said = std::string("error: ") + e.what();
        what = said.c_str();
    } catch (...) {
    }
    std::fprintf(stderr, "outpost: %s\n", what);
    std::_Exit(3);
}

}  // namespace

int RunHeadless(World& world, const CommandLine& cmd, ScriptPlayer& script, FrameDriver* driver) {
    Scene& scene = world.scene();
    bool writeFailed = false;  // a dump of the script that could not be written
    const ScopedConnection dumps = script.onDump.Connect([&](const fs::path& file) {
        if (!WriteDump(world, file)) writeFailed = true;
    });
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
    PrintTexts(world, cmd.print, std::cout);
    if (!cmd.dump.empty() && !WriteDump(world, cmd.dump)) return 3;
    if (writeFailed || memoryLog.Failed()) return 3;
    return driven;
}

int RunApp(int argc, char** argv, const GameSetup& setupGame, const FrameDriverFactory& makeDriver) {
    // Past a file-size limit (ulimit -f) a write fails with EFBIG, which every writer reports,
    // instead of the kernel ending the process without a word in the middle of a save.
    std::signal(SIGXFSZ, SIG_IGN);
    std::set_terminate(&EndOnUncaughtException);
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
    if (!OutputPathsCanBeWritten(cmd)) return 2;
    // A window with no display to show it in is said and refused before the store is touched.
    if (!cmd.headless && !cmd.offscreen && !CanShowWindow()) return 3;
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
        options.headless = cmd.headless;
        options.openPrefsLater = true;
#ifdef OUTPOST_DEVELOPER_PANEL
        options.developer = true;
#else
        options.developer = cmd.developer;
#endif
        MakeFolderPrivate(options.userDataDir);
        World world(options);
        RegisterEngineTypes(world);
        if (setupGame) setupGame(world);  // checks the build's configuration
        world.audio.CheckSoundDescriptions();
        UiSystem::LoadUiFont(world);

        // The scene is read and built before the store is opened: a bad scene leaves the
        // store as it was, not even created.
        const fs::path sceneFile = cmd.scene.empty() ? options.assetsDir / "scenes" / "main.json" : cmd.scene;
        std::vector<SceneObject*> roots;
        try {
            roots = world.scene().Build(sceneFile);
        } catch (const SceneError& e) {
            std::cerr << "outpost: " << e.what() << "\n";
            return 1;
        }
        world.OpenPrefs();
        // Told once on stderr: the path names something that is not a store file.
        if (world.prefs.Refused()) return 2;
        try {
            world.scene().BringUp(roots);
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
    } catch (const std::bad_alloc&) {
        // The world has been taken down on the way here: what the store had committed stays.
        std::cerr << "outpost: out of memory; the game cannot run with the memory it is allowed\n";
        return 3;
    } catch (const std::exception& e) {
        std::cerr << "outpost: error: " << e.what() << "\n";
        return 3;
    }
}

}  // namespace outpost
