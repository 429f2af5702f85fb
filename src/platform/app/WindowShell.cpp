#include "platform/app/WindowShell.h"

#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <cmath>
#include <iostream>
#include <map>

#include "platform/app/CommandLine.h"
#include "platform/render/DriverPin.h"
#include "platform/app/Dump.h"
#include "platform/app/FrameDriver.h"
#include "platform/app/ScriptPlayer.h"
#include "platform/core/Scene.h"
#include "platform/core/Signal.h"
#include "platform/app/World.h"
#include "platform/render/Renderer.h"

namespace outpost {

namespace {

const char* KeyName(SDL_Keycode k) {
    static const std::map<SDL_Keycode, const char*> names = {
        {SDLK_w, "W"},         {SDLK_a, "A"},         {SDLK_s, "S"},           {SDLK_d, "D"},
        {SDLK_UP, "Up"},       {SDLK_DOWN, "Down"},   {SDLK_LEFT, "Left"},     {SDLK_RIGHT, "Right"},
        {SDLK_SPACE, "Space"}, {SDLK_ESCAPE, "Escape"}, {SDLK_RETURN, "Return"}, {SDLK_p, "P"},
    };
    auto it = names.find(k);
    return it == names.end() ? nullptr : it->second;
}

// Owns SDL, the window, the GL context and the renderer for one run, and gives the world
// back its headless state on the way out.
class Shell {
public:
    Shell(World& world, const CommandLine& cmd) : world_(world), cmd_(cmd) {}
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
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        const Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        window_ = SDL_CreateWindow("Outpost", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 540, 960, flags);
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
        const ScopedConnection dumps =
            script.onDump.Connect([this](const std::filesystem::path& file) { WriteDump(world_, file); });
        // Frames of --dt offscreen, and in a window when --dt is given: the same input at the
        // same frame time plays the same game as a headless run. Otherwise a window follows the clock.
        const bool fixedStep = cmd_.offscreen || cmd_.dtGiven;
        // How long to run: the flags' time or frames; an offscreen screenshot run stops after
        // its picture; otherwise offscreen runs last 5 s and windows stay until closed.
        const bool wantShot = !cmd_.screenshot.empty();
        const double seconds = cmd_.seconds.value_or(-1);
        const uint64_t frameLimit = cmd_.frames.value_or(0);
        double elapsed = 0;
        uint64_t frames = 0;
        bool shotTaken = false;
        Uint64 last = SDL_GetPerformanceCounter();
        const double freq = static_cast<double>(SDL_GetPerformanceFrequency());
        while (!quit_) {
            if (frameLimit && frames >= frameLimit) break;
            if (seconds >= 0 && elapsed >= seconds - 1e-9) break;
            // A driver plays an unbounded run until it is finished.
            if (driver && driver->Finished()) break;
            if (cmd_.offscreen && seconds < 0 && !frameLimit && !driver && (wantShot ? shotTaken : elapsed >= 5.0 - 1e-9))
                break;
            PumpEvents(*scene);
            if (quit_) break;
            script.Feed(world_, *scene, elapsed);
            if (script.QuitRequested()) break;

            float dt = cmd_.dt;
            const Uint64 frameStart = SDL_GetPerformanceCounter();
            if (!fixedStep) {
                const Uint64 now = SDL_GetPerformanceCounter();
                dt = static_cast<float>(static_cast<double>(now - last) / freq);
                last = now;
                if (frames == 0) dt = cmd_.dt;
            }
            ApplySwapInterval();
            if (driver) driver->BeforeFrame(world_, elapsed);
            scene->Frame(dt);
            scene = &world_.scene();
            elapsed += dt;
            ++frames;
            if (const auto shot = driver ? driver->TakeScreenshotRequest() : std::nullopt)
                if (!renderer_->SaveScreenshot(*shot)) exitCode_ = 3;
            if (wantShot && !shotTaken && elapsed >= cmd_.screenshotAt - 1e-9) {
                shotTaken = true;
                if (!renderer_->SaveScreenshot(cmd_.screenshot)) exitCode_ = 3;
                else std::cerr << "outpost: screenshot at " << elapsed << " s written to " << cmd_.screenshot.string() << "\n";
            }
            SDL_GL_SwapWindow(window_);
            if (world_.device.QuitRequested()) break;
            if (!cmd_.offscreen) Pace(fixedStep ? frameStart : last, freq);
        }
        if (wantShot && !shotTaken) {
            std::cerr << "outpost: the run ended before " << cmd_.screenshotAt << " s; no screenshot written\n";
            exitCode_ = 3;
        }
        world_.prefs.Commit();
        if (driver) {
            const int driven = driver->EndRun(world_);
            if (exitCode_ == 0) exitCode_ = driven;
        }
        if (!cmd_.dump.empty() && !WriteDump(world_, cmd_.dump)) exitCode_ = 3;
        return exitCode_;
    }

private:
    void UpdateSize() {
        int w = 0, h = 0;
        SDL_GL_GetDrawableSize(window_, &w, &h);
        SDL_GetWindowSize(window_, &windowW_, &windowH_);
        if (w <= 0 || h <= 0) w = windowW_, h = windowH_;
        renderer_->Resize(w, h);
        world_.device.SetScreenSize({static_cast<float>(w), static_cast<float>(h)});
    }

    void ApplySwapInterval() {
        const int want = world_.settings.vSyncCount > 0 ? 1 : 0;
        if (want == swapInterval_) return;
        swapInterval_ = want;
        if (!cmd_.offscreen) SDL_GL_SetSwapInterval(want);
    }

    // Without vertical sync, hold the frame to the target rate (60 when none is set).
    void Pace(Uint64 frameStart, double freq) {
        if (swapInterval_ > 0) return;
        const int target = world_.settings.targetFrameRate > 0 ? world_.settings.targetFrameRate : 60;
        const double budget = 1.0 / target;
        const double spent = static_cast<double>(SDL_GetPerformanceCounter() - frameStart) / freq;
        if (spent < budget) SDL_Delay(static_cast<Uint32>((budget - spent) * 1000));
    }

    // Window pixels to reference-screen pixels (1080 x 1920, y down), the unit of Input.
    Vec2 ToReference(float drawableX, float drawableY) const {
        const Vec2 screen = world_.device.ScreenSize();
        const float s = screen.y > 0 ? screen.y / 1920.0f : 1.0f;
        return {drawableX / s, drawableY / s};
    }
    Vec2 FromWindow(int x, int y) const {
        const Vec2 screen = world_.device.ScreenSize();
        const float kx = windowW_ > 0 ? screen.x / windowW_ : 1, ky = windowH_ > 0 ? screen.y / windowH_ : 1;
        return ToReference(x * kx, y * ky);
    }

    void Pointer(Scene& scene, PointerEvent::Kind kind, Vec2 ref) {
        scene.input.pointerEvents.push_back({kind, ref});
        scene.input.pointerPosition = ref;
        scene.input.pointerHeld = kind != PointerEvent::Kind::Up;
    }

    // The lift of a press held across a focus loss goes to the other window: the scene gets
    // it now, at the last place it knew, so nothing stays pressed (the hero would walk on).
    void ReleasePointer(Scene& scene) {
        if (!mouseHeld_ && finger_ < 0) return;
        mouseHeld_ = false;
        finger_ = -1;
        Pointer(scene, PointerEvent::Kind::Up, scene.input.pointerPosition);
    }

    void PumpEvents(Scene& scene) {
        SDL_Event e;
        while (SDL_PollEvent(&e)) {
            switch (e.type) {
                case SDL_QUIT: quit_ = true; break;
                case SDL_WINDOWEVENT:
                    switch (e.window.event) {
                        case SDL_WINDOWEVENT_FOCUS_GAINED: scene.BroadcastFocus(true); break;
                        case SDL_WINDOWEVENT_FOCUS_LOST:
                            ReleasePointer(scene);
                            scene.BroadcastFocus(false);
                            break;
                        case SDL_WINDOWEVENT_MINIMIZED: scene.BroadcastBackground(true); break;
                        case SDL_WINDOWEVENT_RESTORED: scene.BroadcastBackground(false); break;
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
                case SDL_APP_WILLENTERBACKGROUND: scene.BroadcastBackground(true); break;
                case SDL_APP_DIDENTERFOREGROUND: scene.BroadcastBackground(false); break;
                default: break;
            }
        }
    }

    World& world_;
    const CommandLine& cmd_;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
    bool videoUp_ = false;
    bool quit_ = false;
    bool mouseHeld_ = false;
    long long finger_ = -1;
    int swapInterval_ = -1;
    int windowW_ = 0, windowH_ = 0;
    int exitCode_ = 0;
};

}  // namespace

int RunWindowShell(World& world, const CommandLine& cmd, ScriptPlayer& script, FrameDriver* driver) {
    Shell shell(world, cmd);
    if (!shell.Open()) return 3;
    return shell.Run(script, driver);
}

}  // namespace outpost
