/*
 * Gives GL tests a surface to draw on and helpers to judge the result. Open builds up from SDL
 * video through window and context to the renderer, then hooks the renderer into the world, so
 * that stepping the scene draws. Pixels reads the frame back, and PixelAt and Near compare single
 * points of it within a tolerance. The world must outlive the surface, whose destructor clears the
 * world's renderer pointer.
 */
#pragma once

#include "platform/render/DriverPin.h"

#include <SDL2/SDL.h>

#include <memory>
#include <string>

#include "platform/app/World.h"
#include "platform/render/Images.h"
#include "platform/render/Renderer.h"

namespace outpost::testing {

// An offscreen GL ES surface (SDL's offscreen driver on EGL) with a renderer attached to a
// world, so a test can draw frames and read their pixels.
class OffscreenSurface {
public:
    OffscreenSurface() = default;
    // Undoes Open in reverse: the renderer goes while its GL context still exists. The checks let
    // a half-finished Open be cleaned up too.
    ~OffscreenSurface() {
        if (world_) world_->renderer = nullptr;
        renderer_.reset();
        if (context_) SDL_GL_DeleteContext(context_);
        if (window_) SDL_DestroyWindow(window_);
        if (video_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    OffscreenSurface(const OffscreenSurface&) = delete;
    OffscreenSurface& operator=(const OffscreenSurface&) = delete;

    // Empty on success, else why no surface could be made.
    std::string Open(World& world, int width, int height) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::string("no offscreen video: ") + SDL_GetError();
        video_ = true;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
        window_ = SDL_CreateWindow("test", 0, 0, width, height, SDL_WINDOW_OPENGL);
        if (!window_) return std::string("no offscreen window: ") + SDL_GetError();
        context_ = SDL_GL_CreateContext(window_);
        if (!context_) return std::string("no EGL context: ") + SDL_GetError();
        PinLoadedDriversForLeakChecks();
        renderer_ = std::make_unique<Renderer>();
        if (!renderer_->Init(world.AssetsDir())) return "renderer failed to start";
        renderer_->Resize(width, height);
        // The world is touched only from here on, so a failed Open leaves it as it was.
        world.device.SetScreenSize({static_cast<float>(width), static_cast<float>(height)});
        world.renderer = renderer_.get();
        world_ = &world;
        return {};
    }

    Renderer& renderer() { return *renderer_; }
    ImageData Pixels() { return renderer_->ReadPixels(); }

private:
    World* world_ = nullptr;
    SDL_Window* window_ = nullptr;
    SDL_GLContext context_ = nullptr;
    std::unique_ptr<Renderer> renderer_;
    bool video_ = false;
};

struct Rgb {
    int r, g, b;
};
// Pixel at (x, y) counted from the top-left corner.
inline Rgb PixelAt(const ImageData& img, int x, int y) {
    // Four bytes a pixel, alpha dropped, no bounds check: in a 270-wide image (2, 1) starts at
    // byte (270 + 2) * 4 = 1088.
    const uint8_t* p = &img.rgba[(static_cast<size_t>(y) * img.width + x) * 4];
    return {p[0], p[1], p[2]};
}
// The tolerance is inclusive and per channel: by default 51 matches 57 but not 58.
inline bool Near(Rgb a, Rgb b, int tolerance = 6) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

}  // namespace outpost::testing
