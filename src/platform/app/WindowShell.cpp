#include "platform/app/WindowShell.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <map>

#include "platform/app/CommandLine.h"
#include "platform/render/DriverPin.h"
#include "platform/app/Dump.h"
#include "platform/app/FrameDriver.h"
#include "platform/app/Recording.h"
#include "platform/app/RunSession.h"
#include "platform/app/ScriptPlayer.h"
#include "platform/core/Scene.h"
#include "platform/core/Signal.h"
#include "platform/app/World.h"
#include "platform/render/Renderer.h"

namespace outpost {

namespace {

// Returns null for a key that is not in the table, and PumpEvents then drops the event. The names
// are string literals, so the pointers stay valid for the whole process.
const char* KeyName(SDL_Keycode k) {
    static const std::map<SDL_Keycode, const char*> names = {
        {SDLK_w, "W"},         {SDLK_a, "A"},         {SDLK_s, "S"},           {SDLK_d, "D"},
        {SDLK_UP, "Up"},       {SDLK_DOWN, "Down"},   {SDLK_LEFT, "Left"},     {SDLK_RIGHT, "Right"},
        {SDLK_SPACE, "Space"}, {SDLK_ESCAPE, "Escape"}, {SDLK_RETURN, "Return"}, {SDLK_p, "P"},
    };
    auto it = names.find(k);
    return it == names.end() ? nullptr : it->second;
}

// Whether SDL's video came up on a driver that shows windows; says so when not.
bool ShowsWindows() {
    const char* name = SDL_GetCurrentVideoDriver();
    const std::string driver = name ? name : "";
    if (driver.empty() || driver == "offscreen" || driver == "dummy" || driver == "evdev") {
        std::cerr << "outpost: no display (SDL found only its '" << driver
                  << "' video driver, which shows nothing); use --offscreen or --headless\n";
        return false;
    }
    return true;
}

// Owns SDL, the window, the GL context and the renderer for one run, and gives the world
// back its headless state on the way out.
class Shell {
public:
    Shell(World& world, const CommandLine& cmd, RunSession* session)
        : world_(world), cmd_(cmd), session_(session), replaying_(session && session->Replaying()) {}
    ~Shell() {
        world_.renderer = nullptr;
        renderer_.reset();
        world_.audio.CloseDevice();
        world_.haptics.CloseDevice();
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        if (videoUp_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }

    bool Open() {
        if (cmd_.offscreen) {
            SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
            world_.device.SetHeadless(true);
        }
        SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
        SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::cerr << "outpost: no display (" << SDL_GetError() << "); use --offscreen or --headless\n";
            return false;
        }
        videoUp_ = true;
        if (!cmd_.offscreen && !ShowsWindows()) return false;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        // A replay draws on a surface of the screen it was played on, so its pictures show
        // what the player saw (a headless recording's is the 1080 x 1920 reference screen).
        int width = 540, height = 960;
        if (session_ && session_->ReplayScreen().x > 0) {
            width = static_cast<int>(session_->ReplayScreen().x);
            height = static_cast<int>(session_->ReplayScreen().y);
        }
        window_ = SDL_CreateWindow("Outpost", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, flags);
        if (!window_) {
            std::cerr << "outpost: cannot open a window (" << SDL_GetError() << "); use --offscreen or --headless\n";
            return false;
        }
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) {
            std::cerr << "outpost: no OpenGL ES 3.0 context (" << SDL_GetError() << ")\n";
            return false;
        }
        SDL_GL_MakeCurrent(window_, context_);
        PinLoadedDriversForLeakChecks();
        renderer_ = std::make_unique<Renderer>();
        if (!renderer_->Init(world_.AssetsDir())) return false;
        world_.renderer = renderer_.get();
        UpdateSize();
        ApplySwapInterval();
        if (!cmd_.offscreen) {
            // Offscreen runs keep the silent, recording device, like headless ones.
            if (!world_.audio.OpenDevice()) std::cerr << "outpost: no audio output; running silent\n";
            world_.haptics.OpenDevice();
        }
        return true;
    }

    int Run(ScriptPlayer& script, FrameDriver* driver) {
        Scene* scene = &world_.scene();
        const ScopedConnection dumps = script.onDump.Connect([this](const std::filesystem::path& file) {
            if (!WriteDump(world_, file)) exitCode_ = 3;
        });
        // Frames of --dt offscreen, and in a window when --dt is given: the same input at the
        // same frame time plays the same game as a headless run. Otherwise a window follows the
        // clock. A replay plays the recording's frame times, in a window at the pace they were played.
        const bool fixedStep = cmd_.offscreen || cmd_.dtGiven || replaying_;
        // How long to run: the flags' time or frames; an offscreen screenshot run stops after
        // its picture; otherwise offscreen runs last 5 s and windows stay until closed.
        const bool wantShot = !cmd_.screenshot.empty();
        const double seconds = cmd_.seconds.value_or(-1);
        const uint64_t frameLimit = cmd_.frames.value_or(0);
        double elapsed = 0;
        uint64_t frames = 0;
        bool shotTaken = false;
        Uint64 last = SDL_GetPerformanceCounter();
        const Uint64 replayStart = last;
        const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
        while (!quit_) {
            if (session_ && session_->Over(frames)) break;
            if (frameLimit && frames >= frameLimit) break;
            if (seconds >= 0 && elapsed >= seconds - 1e-9) break;
            // A driver plays an unbounded run until it is finished.
            if (driver && driver->Finished()) break;
            if (cmd_.offscreen && !replaying_ && seconds < 0 && !frameLimit && !driver &&
                (wantShot ? shotTaken : elapsed >= 5.0 - 1e-9))
                break;
            PumpEvents(*scene);
            if (quit_) break;
            if (session_)
                session_->Feed(frames, elapsed);
            else
                script.Feed(world_, *scene, elapsed);
            if (script.QuitRequested()) break;

            // The clock's frame time, in whole microseconds: what the recording keeps.
            float dt = fixedStep ? cmd_.dt : QuantisedFrameTime(cmd_.dt);
            const Uint64 frameStart = SDL_GetPerformanceCounter();
            if (!fixedStep) {
                const Uint64 now = SDL_GetPerformanceCounter();
                if (frames > 0) dt = QuantisedFrameTime(static_cast<double>(now - last) / freq);
                last = now;
            }
            if (session_) dt = session_->FrameTime(frames, dt);
            ApplySwapInterval();
            if (driver) driver->BeforeFrame(world_, elapsed);
            if (session_) session_->BeforeFrame(elapsed);
            // The frames before the replay's first picture go undrawn, as fast as headless ones.
            world_.renderer = elapsed + dt + 1e-9 >= cmd_.framesFrom ? renderer_.get() : nullptr;
            scene->Frame(dt);
            scene = &world_.scene();
            elapsed += dt;
            ++frames;
            if (session_ && !session_->AfterFrame(dt, elapsed, frames, renderer_.get())) break;
            if (const auto shot = driver ? driver->TakeScreenshotRequest() : std::nullopt)
                if (!renderer_->SaveScreenshot(*shot)) exitCode_ = 3;
            if (wantShot && !shotTaken && elapsed >= cmd_.screenshotAt - 1e-9) {
                shotTaken = true;
                if (!renderer_->SaveScreenshot(cmd_.screenshot)) exitCode_ = 3;
                else std::cerr << "outpost: screenshot at " << elapsed << " s written to " << cmd_.screenshot.string() << "\n";
            }
            SDL_GL_SwapWindow(window_);
            if (world_.device.QuitRequested()) break;
            if (!cmd_.offscreen && !replaying_) Pace(fixedStep ? frameStart : last, freq);
            if (replaying_ && !cmd_.offscreen) PaceReplay(replayStart, elapsed);
        }
        if (session_) session_->EndFrames(frames);
        if (wantShot && !shotTaken) {
            std::cerr << "outpost: the run ended before " << cmd_.screenshotAt << " s; no screenshot written\n";
            exitCode_ = 3;
        }
        world_.prefs.Commit();
        if (driver) {
            const int driven = driver->EndRun(world_);
            if (exitCode_ == 0) exitCode_ = driven;
        }
        PrintTexts(world_, cmd_.print, std::cout);
        if (!cmd_.dump.empty() && !WriteDump(world_, cmd_.dump)) exitCode_ = 3;
        return session_ ? session_->Finish(exitCode_, elapsed, frames, renderer_.get()) : exitCode_;
    }

private:
    void UpdateSize() {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        SDL_GetWindowSize(window_, &windowW_, &windowH_);
        if (w <= 0 || h <= 0) w = windowW_, h = windowH_;
        renderer_->Resize(w, h);
        // A replay's game keeps the screen it was recorded on.
        if (!replaying_) world_.device.SetScreenSize({static_cast<float>(w), static_cast<float>(h)});
    }

    void ApplySwapInterval() {
        const int want = world_.settings.vSyncCount > 0 ? 1 : 0;
        // The field starts at -1, which matches neither 0 nor 1, so the first call always goes
        // through.
        if (want == swapInterval_) return;
        swapInterval_ = want;
        if (!cmd_.offscreen) SDL_GL_SetSwapInterval(want);
    }

    // Without vertical sync, hold the frame to the target rate (60 when none is set).
    void Pace(Uint64 frameStart, double freq) {
        // With vertical sync on, the buffer swap already does the waiting.
        if (swapInterval_ > 0) return;
        const int target = world_.settings.targetFrameRate > 0 ? world_.settings.targetFrameRate : 60;
        const double budget = 1.0 / target;
        const double spent = static_cast<double>(SDL_GetPerformanceCounter() - frameStart) / freq;
        // The cast drops the fraction of a millisecond: at 60 frames per second with 5 ms spent,
        // 11.67 ms remain and the delay is 11.
        if (spent < budget) SDL_Delay(static_cast<Uint32>((budget - spent) * 1000));
    }

    // A replay in a window keeps to the clock of its recording: each frame waits until the
    // time it was played at.
    static void PaceReplay(Uint64 start, double elapsed) {
        const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
        const double spent = static_cast<double>(SDL_GetPerformanceCounter() - start) / freq;
        if (spent < elapsed) SDL_Delay(static_cast<Uint32>((elapsed - spent) * 1000));
    }

    // Window pixels to reference-screen pixels (1080 x 1920, y down), the unit of Input.
    Vec2 ToReference(float drawableX, float drawableY) const {
        const Vec2 screen = world_.device.ScreenSize();
        // Both axes are divided by the height's scale, so shapes keep their proportions and x can
        // pass 1080 on a wider screen. On a 540 x 960 drawable s is 0.5, and (270, 480) becomes
        // (540, 960).
        const float s = screen.y > 0 ? screen.y / 1920.0f : 1.0f;
        return {drawableX / s, drawableY / s};
    }
    Vec2 FromWindow(int x, int y) const {
        const Vec2 screen = world_.device.ScreenSize();
        // SDL reports the mouse in window units, so these factors first bring it to drawable
        // pixels. They are 2 for a 540 x 960 window with a 1080 x 1920 drawable.
        const float kx = windowW_ > 0 ? screen.x / windowW_ : 1, ky = windowH_ > 0 ? screen.y / windowH_ : 1;
        return ToReference(x * kx, y * ky);
    }

    // Queues the event and updates the polled position and held state together, so both ways of
    // reading the input agree. A drag counts as held.
    void Pointer(Scene& scene, PointerEvent::Kind kind, Vec2 ref) {
        scene.input.pointerEvents.push_back({kind, ref});
        scene.input.pointerPosition = ref;
        scene.input.pointerHeld = kind != PointerEvent::Kind::Up;
    }

    // The lift of a press held across a focus loss goes to the other window: the scene gets
    // it now, at the last place it knew, so nothing stays pressed (the hero would walk on).
    void ReleasePointer(Scene& scene) {
        if (!mouseHeld_ && finger_ < 0) return;
        // Clearing both owners means that a real lift arriving later no longer matches and cannot
        // send a second Up.
        mouseHeld_ = false;
        finger_ = -1;
        Pointer(scene, PointerEvent::Kind::Up, scene.input.pointerPosition);
    }

    void Focus(Scene& scene, bool has) {
        if (replaying_) return;  // the recording's focus, not this window's
        if (session_) session_->Broadcast({{"focus", has}});
        scene.BroadcastFocus(has);
    }
    void Background(Scene& scene, bool paused) {
        if (replaying_) return;
        if (session_) session_->Broadcast({{"background", paused}});
        scene.BroadcastBackground(paused);
    }

    void PumpEvents(Scene& scene) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            // A replay plays the recording's input; the window only closes.
            if (replaying_ && e.type != SDL_QUIT && !(e.type == SDL_WINDOWEVENT && (e.window.event == SDL_WINDOWEVENT_CLOSE ||
                                                                                     e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)))
                continue;
            switch (e.type) {
                case SDL_QUIT: quit_ = true; break;
                case SDL_WINDOWEVENT:
                    switch (e.window.event) {
                        case SDL_WINDOWEVENT_FOCUS_GAINED: Focus(scene, true); break;
                        case SDL_WINDOWEVENT_FOCUS_LOST:
                            ReleasePointer(scene);
                            Focus(scene, false);
                            break;
                        case SDL_WINDOWEVENT_MINIMIZED: Background(scene, true); break;
                        case SDL_WINDOWEVENT_RESTORED: Background(scene, false); break;
                        case SDL_WINDOWEVENT_SIZE_CHANGED: UpdateSize(); break;
                        case SDL_WINDOWEVENT_CLOSE: quit_ = true; break;
                        default: break;
                    }
                    break;
                case SDL_MOUSEBUTTONDOWN:
                    if (e.button.button == SDL_BUTTON_LEFT) {
                        mouseHeld_ = true;
                        Pointer(scene, PointerEvent::Kind::Down, FromWindow(e.button.x, e.button.y));
                    }
                    break;
                case SDL_MOUSEMOTION:
                    if (mouseHeld_) Pointer(scene, PointerEvent::Kind::Drag, FromWindow(e.motion.x, e.motion.y));
                    break;
                case SDL_MOUSEBUTTONUP:
                    if (e.button.button == SDL_BUTTON_LEFT && mouseHeld_) {
                        mouseHeld_ = false;
                        Pointer(scene, PointerEvent::Kind::Up, FromWindow(e.button.x, e.button.y));
                    }
                    break;
                case SDL_FINGERDOWN:
                case SDL_FINGERMOTION:
                case SDL_FINGERUP: {
                    // One finger steers; the first one down owns the pointer until it lifts.
                    if (e.type == SDL_FINGERDOWN && finger_ < 0) finger_ = static_cast<long long>(e.tfinger.fingerId);
                    if (static_cast<long long>(e.tfinger.fingerId) != finger_) break;
                    const Vec2 screen = world_.device.ScreenSize();
                    const Vec2 ref = ToReference(e.tfinger.x * screen.x, e.tfinger.y * screen.y);
                    const auto kind = e.type == SDL_FINGERDOWN   ? PointerEvent::Kind::Down
                                      : e.type == SDL_FINGERUP ? PointerEvent::Kind::Up
                                                               : PointerEvent::Kind::Drag;
                    Pointer(scene, kind, ref);
                    if (e.type == SDL_FINGERUP) finger_ = -1;
                    break;
                }
                case SDL_KEYDOWN:
                case SDL_KEYUP:
                    if (const char* name = KeyName(e.key.keysym.sym)) {
                        if (e.type == SDL_KEYDOWN)
                            scene.input.keysDown.insert(name);
                        else
                            scene.input.keysDown.erase(name);
                    }
                    break;
                case SDL_APP_WILLENTERBACKGROUND: Background(scene, true); break;
                case SDL_APP_DIDENTERFOREGROUND: Background(scene, false); break;
                default: break;
            }
        }
    }

    World& world_;
    const CommandLine& cmd_;
    RunSession* session_;
    bool replaying_;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
    bool videoUp_ = false;
    bool quit_ = false;
    bool mouseHeld_ = false;
    // The SDL id of the finger that owns the pointer, or -1 when none does.
    long long finger_ = -1;
    int swapInterval_ = -1;
    // In window units, not drawable pixels; FromWindow needs them to convert mouse places.
    int windowW_ = 0, windowH_ = 0;
    int exitCode_ = 0;
};

}  // namespace

bool CanShowWindow() {
    const auto given = [](const char* name) {
        const char* v = std::getenv(name);
        return v && *v;
    };
    // No display named and no driver asked for: nothing to probe (probing prints the display
    // libraries' own complaints and may still find a driver that shows nothing).
    if (!given("DISPLAY") && !given("WAYLAND_DISPLAY") && !given("SDL_VIDEODRIVER")) {
        std::cerr << "outpost: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); use --offscreen or --headless\n";
        return false;
    }
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::cerr << "outpost: no display (" << SDL_GetError() << "); use --offscreen or --headless\n";
        return false;
    }
    const bool shows = ShowsWindows();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return shows;
}

int RunWindowShell(World& world, const CommandLine& cmd, ScriptPlayer& script, FrameDriver* driver, RunSession* session) {
    Shell shell(world, cmd, session);
    if (!shell.Open()) return 3;
    return shell.Run(script, driver);
}

}  // namespace outpost
