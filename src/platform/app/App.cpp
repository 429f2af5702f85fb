#include "platform/app/App.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <exception>
#include <new>
#include <iostream>

#include "platform/app/BugReport.h"
#include "platform/app/BuildInfo.h"
#include "platform/app/CommandLine.h"
#include "platform/app/Recording.h"
#include "platform/app/RunSession.h"
#include "platform/core/Excerpt.h"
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
    // A candidate counts only if it holds a "scenes" directory, so an unrelated "assets" folder is
    // passed over. If neither qualifies, the build-tree path is returned unchecked.
    for (const fs::path& candidate : {dir / "assets", dir / ".." / "share" / "outpost" / "assets"})
        if (fs::is_directory(candidate / "scenes", ec)) return fs::weakly_canonical(candidate, ec);
    return dir / "assets";
}

namespace {

// The files a run writes for the user: a path where nothing can ever be written (a FIFO, a
// device, a folder, a link) is refused before anything else is touched.
bool OutputPathsCanBeWritten(const CommandLine& cmd) {
    for (const fs::path* file : {&cmd.dump, &cmd.memoryLog, &cmd.screenshot, &cmd.record}) {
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

int RunHeadless(World& world, const CommandLine& cmd, ScriptPlayer& script, FrameDriver* driver, RunSession* session) {
    Scene& scene = world.scene();
    bool writeFailed = false;  // a dump of the script that could not be written
    const ScopedConnection dumps = script.onDump.Connect([&](const fs::path& file) {
        if (!WriteDump(world, file)) writeFailed = true;
    });
    MemoryLog memoryLog;
    if (!cmd.memoryLog.empty() && !memoryLog.Open(cmd.memoryLog, world.runLabel)) return 3;
    const bool replaying = session && session->Replaying();
    // A driver plays until it is finished unless the flags bound the run; a replay lasts as
    // long as its recording.
    const bool bounded = replaying || !driver || cmd.seconds || cmd.frames;
    const uint64_t frames = replaying ? UINT64_MAX : bounded ? cmd.HeadlessFrames() : 0;
    double elapsed = 0;
    uint64_t i = 0;
    for (; !bounded || i < frames; ++i) {
        if (driver && driver->Finished()) break;
        if (session && session->Over(i)) break;
        if (session)
            session->Feed(i, elapsed);
        else
            script.Feed(world, scene, elapsed);
        if (script.QuitRequested()) break;
        if (driver) driver->BeforeFrame(world, elapsed);
        if (session) session->BeforeFrame(elapsed);
        const float dt = session ? session->FrameTime(i, cmd.dt) : cmd.dt;
        scene.Frame(dt);
        elapsed += dt;
        memoryLog.Sample(elapsed, scene.time.frameCount);
        if (session && !session->AfterFrame(dt, elapsed, i + 1, nullptr)) {
            ++i;
            break;
        }
    }
    if (session) session->EndFrames(i);
    world.prefs.Commit();
    int code = driver ? driver->EndRun(world) : 0;
    PrintTexts(world, cmd.print, std::cout);
    if (!cmd.dump.empty() && !WriteDump(world, cmd.dump)) code = 3;
    if (writeFailed || memoryLog.Failed()) code = 3;
    return session ? session->Finish(code, elapsed, i, nullptr) : code;
}

namespace {

// A private folder for what a replay's world writes of its own (analytics, the device's id),
// so playing a recording again never touches the player's user data; removed afterwards.
class ScratchFolder {
public:
    ScratchFolder() {
        std::error_code ec;
        std::string pattern = (fs::temp_directory_path(ec) / "outpost-replay-XXXXXX").string();
        if (ec) pattern = "/tmp/outpost-replay-XXXXXX";
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace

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
    if (!cmd.bugReport.empty()) {
        std::error_code ec;
        if (fs::exists(cmd.bugReport, ec) && !(fs::is_directory(cmd.bugReport, ec) && fs::is_empty(cmd.bugReport, ec))) {
            std::cerr << "outpost: --bug-report " << Excerpt(cmd.bugReport.string()) << ": exists and is not an empty folder\n";
            return 2;
        }
    }
    if (!cmd.framesTo.empty()) {
        std::error_code ec;
        fs::create_directories(cmd.framesTo, ec);
        if (!fs::is_directory(cmd.framesTo, ec)) {
            std::cerr << "outpost: --frames-to " << Excerpt(cmd.framesTo.string()) << ": not a folder that can be made\n";
            return 2;
        }
    }
    ScriptPlayer script;
    std::optional<Replay> replay;
    try {
        if (!cmd.script.empty()) script = ScriptPlayer::FromFile(cmd.script);
        if (!cmd.replay.empty()) replay = Replay::FromFile(cmd.replay);
    } catch (const std::exception& e) {
        std::cerr << "outpost: " << e.what() << "\n";
        return 2;
    }
    // The last lines said on stderr, for a bug report.
    LogTail log;
    try {
        std::optional<ScratchFolder> scratch;
        WorldOptions options;
        options.assetsDir = FindAssetsDir();
        options.userDataDir = UserDataDir();
        options.prefsPath = cmd.prefs.empty() ? options.userDataDir / "prefs.sqlite" : cmd.prefs;
        options.seed = cmd.seed;
        // An offscreen run is as unattended as a headless one: an advertisement there ends by
        // itself after its reward, as in a headless run, so the same script plays the same game.
        options.headless = cmd.headless || cmd.offscreen;
        options.openPrefsLater = true;
#ifdef OUTPOST_DEVELOPER_PANEL
        options.developer = true;
#else
        options.developer = cmd.developer;
#endif
        bool sameBuild = true;
        if (replay) {
            const RecordingHeader& h = replay->Header();
            sameBuild = h.build == BuildIdentity();
            if (!sameBuild)
                std::cerr << "outpost: " << Excerpt(cmd.replay.string()) << " was recorded by build '" << Excerpt(h.build)
                          << "'; this is '" << BuildIdentity() << "': the replay may end differently\n";
            scratch.emplace();
            if (scratch->Path().empty()) throw std::runtime_error("no scratch folder for the replay");
            options.userDataDir = scratch->Path();
            options.prefsPath.clear();  // the recording's store, in memory: the player's stays as it is
            options.seed = h.seed;
            options.headless = h.headless;  // how the local advertisements end
            options.developer = options.developer || h.developer;
        }
        MakeFolderPrivate(options.userDataDir);
        World world(options);
        RegisterEngineTypes(world);
        if (setupGame) setupGame(world);  // checks the build's configuration
        world.audio.CheckSoundDescriptions();
        UiSystem::LoadUiFont(world);

        // The scene is read and built before the store is opened: a bad scene leaves the
        // store as it was, not even created.
        fs::path sceneFile = cmd.scene.empty() ? options.assetsDir / "scenes" / "main.json" : cmd.scene;
        if (replay && cmd.scene.empty() && !replay->Header().scene.empty()) {
            // The recording names its scene; a path from a file of unknown origin is read only
            // inside the game's own assets, and any other scene is the one the user gives.
            const fs::path recorded = replay->Header().scene;
            std::error_code ec;
            const fs::path assets = fs::weakly_canonical(options.assetsDir, ec);
            const fs::path wanted = fs::weakly_canonical(recorded, ec);
            const auto [end, at] = std::mismatch(assets.begin(), assets.end(), wanted.begin(), wanted.end());
            if (ec || assets.empty() || end != assets.end()) {
                std::cerr << "outpost: " << Excerpt(cmd.replay.string()) << " was recorded on the scene '"
                          << Excerpt(recorded.string())
                          << "', outside the game's assets: give it with --scene to replay it\n";
                return 2;
            }
            sceneFile = wanted;
        }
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
        RunSession session(world, cmd, script, &log);
        const ScopedConnection broadcasts =
            script.onBroadcast.Connect([&session](const nlohmann::json& e) { session.Broadcast(e); });
        if (replay) {
            for (const auto& [key, v] : replay->Store()) {
                if (v.type == Prefs::Type::Int)
                    world.prefs.SetInt(key, v.i);
                else
                    world.prefs.SetFloat(key, v.f);
            }
            world.device.SetHeadless(true);  // a replay opens no web page again
            session.UseReplay(std::move(*replay), sameBuild);
        } else if (!cmd.headless || !cmd.record.empty() || !cmd.bugReport.empty()) {
            // Drawing runs always record (in memory without --record), so a bug report from
            // the pause window carries the game so far.
            RecordingHeader h;
            h.build = BuildIdentity();
            h.seed = cmd.seed;
            h.fixedDt = cmd.headless || cmd.offscreen || cmd.dtGiven;
            h.dt = h.fixedDt ? cmd.dt : QuantisedFrameTime(cmd.dt);
            h.headless = options.headless;
            h.developer = options.developer;
            h.scene = cmd.scene.string();
            if (!session.OpenRecording(h, cmd.record)) return 3;
        }

        try {
            world.scene().BringUp(roots);
        } catch (const SceneError& e) {
            std::cerr << "outpost: " << e.what() << "\n";
            return 1;
        }
        if (!session.Loaded()) return kReplayDriftExit;

        std::unique_ptr<FrameDriver> driver = makeDriver && !session.Replaying() ? makeDriver(world, cmd) : nullptr;
        if (cmd.headless) return RunHeadless(world, cmd, script, driver.get(), &session);
        // window shell: a window, or an offscreen GL surface with --offscreen.
        return RunWindowShell(world, cmd, script, driver.get(), &session);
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
