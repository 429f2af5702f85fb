// Frame figures of the real level at its largest battle: assets/scenes/main.json from a store
// at levels 1, 5, 10 and 20 in which every barracks the level has is built and bought to
// capacity (regular and advertised places), written with the game's own keys. The run passes
// the first start, waits for the wave timer, and records every frame of the wave: the whole
// frame without drawing, and the scripts, physics, navigation and the rest (animation, UI,
// housekeeping) apart, from the scene's frame times. The figures are the medians over the two
// seconds around the frame with the most units fighting ("engaging").
//
// Drawing is measured in a second run of the same store and seed (headless runs are
// deterministic): it steps to the same window without a renderer, then draws those frames on
// an offscreen GL surface of 540 x 960 (Mesa's software renderer here, so the figure says
// little about a phone's GPU) and times the render system with the GL work finished.
//
//     bench_frame [--levels 1,5,10,20] [--no-draw]
#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "TestWorld.h"
#include "buildings/BarracksController.h"
#include "level/SaveKeys.h"
#include "level/WaveController.h"
#include "platform/animation/AnimationSystem.h"
#include "platform/app/MemoryLog.h"
#include "platform/navigation/NavigationWorld.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Renderer.h"
#include "platform/ui/UiSystem.h"
#include "units/BotController.h"

namespace outpost {
namespace {

namespace fs = std::filesystem;
using testing::MakeWorld;

constexpr float kDt = 1.0f / 60;
constexpr int kWindow = 120;              // frames measured: two seconds round the peak
constexpr double kTimerSeconds = 60;      // the longest a wave timer is waited for
constexpr double kBattleSeconds = 120;    // the longest a wave is followed

fs::path BenchDir() { return fs::temp_directory_path() / "outpost-bench-frame"; }

// One frame of the wave.
struct Sample {
    double frame = 0, scripts = 0, physics = 0, navigation = 0, animation = 0, ui = 0, draw = 0;
    int alive = 0, engaging = 0;
};

Sample Take(Scene& scene) {
    Sample s;
    const FrameTimes& t = scene.LastFrameTimes();
    s.frame = t.frame;
    s.scripts = t.scripts;
    s.physics = scene.SystemSeconds<PhysicsWorld>();
    s.navigation = scene.SystemSeconds<NavigationWorld>();
    s.animation = scene.SystemSeconds<AnimationSystem>();
    s.ui = scene.SystemSeconds<UiSystem>();
    s.draw = scene.SystemSeconds<RenderSystem>();
    for (const BotController* unit : scene.FindAll<BotController>()) {
        if (unit->IsDie()) continue;
        ++s.alive;
        s.engaging += std::strcmp(unit->StateName(), "engaging") == 0;
    }
    return s;
}

// The store of a player who reached `level`: the mine and every barracks slot the level has
// built, each kind's places bought to their maximum and its advertised places taken; the
// first start (privacy policy, first skin) is answered on screen by the run. The maxima and
// the slots are read from the scene as it is authored.
fs::path WriteStore(int level, const fs::path& dir) {
    fs::create_directories(dir);
    const fs::path store = dir / "prefs.sqlite";
    for (const char* tail : {"", "-wal", "-shm"}) fs::remove(store.string() + tail);
    std::map<std::string, int> values = {{keys::NumberWave, level},
                                         {keys::AllAttempts, level},
                                         {keys::IsActiveWave, 1},
                                         {keys::Money, 5000},
                                         {"BuildMine", 1},
                                         {"currentResourceBuildMine", 6},
                                         {"BuildBarracks", 1},
                                         {"currentResourceBuildBarracks", 10},
                                         {keys::CurrentBuild, 2}};
    {
        auto authored = MakeWorld({}, 1, BenchDir() / "data");  // a store in memory only
        Scene& scene = authored->scene();
        scene.Load(fs::path(OUTPOST_ASSETS) / "scenes" / "main.json");
        const WaveController* wave = scene.FindFirst<WaveController>();
        if (!wave) throw std::runtime_error("main.json has no WaveController");
        const size_t slots = std::min<size_t>(size_t(level), wave->allBarracksPlayer.size());
        for (size_t i = 1; i < slots; ++i) values[keys::SiteState(wave->allBarracksPlayer[i]->name)] = 1;
        for (const BarracksController* b : scene.FindAll<BarracksController>(true)) {
            if (b->_typeBuildings != TypeBuildings::Player) continue;
            int& places = values[keys::BarracksCapacity(b->GetTypeBarracks())];
            int& advertised = values[keys::BarracksCapacityAD(b->GetTypeBarracks())];
            places = std::max(places, b->maximumCapacityUnitsPlayer);
            advertised = std::max(advertised, b->maximumCapacityUnitsADPlayer);
        }
    }
    auto seed = MakeWorld(store, 1, BenchDir() / "data");
    for (const auto& [key, value] : values) seed->prefs.SetInt(key, value);
    seed->prefs.Commit();
    return store;
}

struct Run {
    std::vector<Sample> wave;  // every frame from the wave's start
    double simulated = 0;      // seconds of the whole run
    double wall = 0;
    bool waveStarted = false;
};

// Plays `level` from its store; draws frames [drawFrom, drawFrom + kWindow) of the wave with
// `renderer` when given one.
Run Play(int level, Renderer* renderer = nullptr, size_t drawFrom = 0) {
    const fs::path store = WriteStore(level, BenchDir() / ("level" + std::to_string(level)));
    auto world = MakeWorld(store, 1, BenchDir() / "data");
    Scene& scene = world->scene();
    scene.Load(fs::path(OUTPOST_ASSETS) / "scenes" / "main.json");
    Run run;
    const auto start = std::chrono::steady_clock::now();
    testing::PassFirstStart(scene);
    const WaveController* wave = scene.FindFirst<WaveController>();
    uint64_t frames = 2;
    while (!wave->IsStartWave() && double(frames) * kDt < kTimerSeconds) {
        scene.Frame(kDt);
        ++frames;
    }
    run.waveStarted = wave->IsStartWave();
    while (run.waveStarted && wave->IsStartWave() && run.wave.size() < size_t(kBattleSeconds / kDt)) {
        const size_t i = run.wave.size();
        const bool draw = renderer && i >= drawFrom && i < drawFrom + kWindow;
        world->renderer = draw ? renderer : nullptr;
        scene.Frame(kDt);
        ++frames;
        Sample s = Take(scene);
        if (draw) {
            const auto finish = std::chrono::steady_clock::now();
            glFinish();
            s.draw += std::chrono::duration<double>(std::chrono::steady_clock::now() - finish).count();
        }
        run.wave.push_back(s);
        if (renderer && i + 1 >= drawFrom + kWindow) break;  // the drawing run ends with its window
    }
    world->renderer = nullptr;
    run.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.simulated = double(frames) * kDt;
    return run;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

template <class F>
double MedianMs(const std::vector<Sample>& frames, size_t from, size_t to, F field) {
    std::vector<double> v;
    for (size_t i = from; i < to; ++i) v.push_back(field(frames[i]) * 1000);
    return Median(std::move(v));
}

// The window of the battle at its largest: kWindow frames round the first frame with the most
// units engaging.
std::pair<size_t, size_t> PeakWindow(const std::vector<Sample>& wave) {
    size_t peak = 0;
    for (size_t i = 0; i < wave.size(); ++i)
        if (wave[i].engaging > wave[peak].engaging) peak = i;
    const size_t from = peak >= kWindow / 2 ? peak - kWindow / 2 : 0;
    const size_t to = std::min(wave.size(), from + kWindow);
    return {to > kWindow ? std::min(from, to - kWindow) : 0, to};
}

struct Offscreen {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    std::unique_ptr<Renderer> renderer;

    bool Open() {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window = SDL_CreateWindow("bench_frame", 0, 0, 540, 960, SDL_WINDOW_OPENGL);
        context = window ? SDL_GL_CreateContext(window) : nullptr;
        if (!context) return false;
        renderer = std::make_unique<Renderer>();
        if (!renderer->Init(OUTPOST_ASSETS)) {
            renderer.reset();
            return false;
        }
        renderer->Resize(540, 960);
        return true;
    }
    ~Offscreen() {
        renderer.reset();
        if (context) SDL_GL_DeleteContext(context);
        if (window) SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

int Main(int argc, char** argv) {
    std::vector<int> levels = {1, 5, 10, 20};
    bool draw = true;
    for (int i = 1; i < argc; ++i) {
        const std::string flag = argv[i];
        if (flag == "--no-draw") {
            draw = false;
        } else if (flag == "--levels" && i + 1 < argc) {
            levels.clear();
            std::stringstream list(argv[++i]);
            for (std::string n; std::getline(list, n, ',');) levels.push_back(std::stoi(n));
        } else {
            std::fprintf(stderr, "usage: bench_frame [--levels 1,5,10,20] [--no-draw]\n");
            return 2;
        }
    }
    Offscreen offscreen;
    if (draw && !offscreen.Open()) {
        std::printf("bench_frame: no offscreen GL surface (%s); drawing is not measured\n", SDL_GetError());
        draw = false;
    }

    std::printf("medians over %d frames round the largest battle, ms per frame of 1/60 s\n", kWindow);
    std::printf("level  alive  fighting | frame w/o draw  scripts  physics  navigation  animation  ui    rest | draw  | sim x real\n");
    for (int level : levels) {
        const Run run = Play(level);
        if (!run.waveStarted || run.wave.empty()) {
            std::printf("%5d  no wave started in %.0f s\n", level, kTimerSeconds);
            continue;
        }
        const auto [from, to] = PeakWindow(run.wave);
        const auto ms = [&](auto field) { return MedianMs(run.wave, from, to, field); };
        const double frame = ms([](const Sample& s) { return s.frame; });
        const double scripts = ms([](const Sample& s) { return s.scripts; });
        const double physics = ms([](const Sample& s) { return s.physics; });
        const double navigation = ms([](const Sample& s) { return s.navigation; });
        const double animation = ms([](const Sample& s) { return s.animation; });
        const double ui = ms([](const Sample& s) { return s.ui; });
        const double rest =
            ms([](const Sample& s) { return s.frame - s.scripts - s.physics - s.navigation - s.animation - s.ui; });
        const Sample& peak = run.wave[(from + to) / 2];
        double drawMs = 0;
        std::string drawNote;
        if (draw) {
            const Run drawn = Play(level, offscreen.renderer.get(), from);
            if (drawn.wave.size() == to && drawn.wave[(from + to) / 2].alive == peak.alive)
                drawMs = MedianMs(drawn.wave, from, to, [](const Sample& s) { return s.draw; });
            else
                drawNote = " (the drawing run played otherwise)";
        }
        std::printf("%5d  %5d  %8d | %14.3f  %7.3f  %7.3f  %10.3f  %9.3f  %5.3f %5.3f | %5.2f | %7.0f%s\n", level,
                    peak.alive, peak.engaging, frame, scripts, physics, navigation, animation, ui, rest, drawMs,
                    run.simulated / run.wall, drawNote.c_str());
        std::fflush(stdout);
    }
    if (const auto use = ReadMemoryUse())
        std::printf("peak resident memory of this process: %.1f MiB\n", double(use->peakKiB) / 1024);
    return 0;
}

}  // namespace
}  // namespace outpost

int main(int argc, char** argv) { return outpost::Main(argc, argv); }
