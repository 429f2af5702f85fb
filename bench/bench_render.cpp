// Drawing figures: draw calls and triangles for a crowd of 1 000 units of 5 looks on screen,
// the CPU time of the submission pass that fills the render queue, frames per second of the
// offscreen renderer at 540 x 960 (Mesa's software renderer here, so the rate says little
// about a phone's GPU), and the same crowd with a health bar over every unit.
#include <SDL2/SDL.h>
#include <epoxy/gl.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "game/GameTypes.h"
#include "platform/core/Scene.h"
#include "platform/app/World.h"
#include "platform/render/Images.h"
#include "platform/render/RenderQueue.h"
#include "platform/render/RenderSystem.h"
#include "platform/render/Renderer.h"
#include "platform/app/EngineTypes.h"

using namespace outpost;

namespace {

// Five looks of unit, each three or four shapes: body, head, weapon (and a base for vehicles).
const char* kLooks[5] = {
    R"([ { "type": "MeshRenderer", "primitive": "Capsule", "size": [0.5,0.5,0.5], "color": "#3366cc" } ],
        "children": [ { "name": "Head", "position": [0, 0.7, 0], "components": [ { "type": "MeshRenderer", "primitive": "Sphere", "size": [0.4,0.4,0.4], "color": "#ffcc99" } ] },
                      { "name": "Gun", "position": [0.3, 0.2, 0.3], "components": [ { "type": "MeshRenderer", "primitive": "Box", "size": [0.1,0.1,0.6], "color": "#333333" } ] } ])",
    R"([ { "type": "MeshRenderer", "primitive": "Capsule", "size": [0.5,0.5,0.5], "color": "#cc3333" } ],
        "children": [ { "name": "Head", "position": [0, 0.7, 0], "components": [ { "type": "MeshRenderer", "primitive": "Sphere", "size": [0.4,0.4,0.4], "color": "#ffcc99" } ] },
                      { "name": "Sword", "position": [0.3, 0.2, 0.3], "components": [ { "type": "MeshRenderer", "primitive": "Box", "size": [0.05,0.8,0.1], "color": "#cccccc" } ] } ])",
    R"([ { "type": "MeshRenderer", "primitive": "Box", "size": [1.2,0.6,1.8], "color": "#556b2f" } ],
        "children": [ { "name": "Turret", "position": [0, 0.5, 0], "components": [ { "type": "MeshRenderer", "primitive": "Cylinder", "size": [0.7,0.2,0.7], "color": "#6b8e23" } ] },
                      { "name": "Barrel", "position": [0, 0.5, 0.8], "rotation": [90, 0, 0], "components": [ { "type": "MeshRenderer", "primitive": "Cylinder", "size": [0.15,0.5,0.15], "color": "#333333" } ] } ])",
    R"([ { "type": "MeshRenderer", "primitive": "Box", "size": [1,0.5,1.6], "color": "#c2b280" } ],
        "children": [ { "name": "Cab", "position": [0, 0.5, -0.2], "components": [ { "type": "MeshRenderer", "primitive": "Box", "size": [0.9,0.4,0.8], "color": "#a89968" } ] },
                      { "name": "Wheel", "position": [0.5, -0.2, 0.5], "components": [ { "type": "MeshRenderer", "primitive": "Cylinder", "size": [0.1,0.3,0.3], "color": "#222222" } ] },
                      { "name": "Light", "position": [0, 0.3, 0.8], "components": [ { "type": "MeshRenderer", "primitive": "Sphere", "size": [0.15,0.15,0.15], "color": "#ffff99" } ] } ])",
    R"([ { "type": "MeshRenderer", "primitive": "Cone", "size": [0.6,1,0.6], "color": "#884488" } ],
        "children": [ { "name": "Hat", "position": [0, 0.7, 0], "components": [ { "type": "MeshRenderer", "primitive": "Cone", "size": [0.3,0.4,0.3], "color": "#442244" } ] },
                      { "name": "Orb", "position": [0.3, 0.4, 0.3], "components": [ { "type": "MeshRenderer", "primitive": "Sphere", "size": [0.2,0.2,0.2], "color": "#66ffff" } ] } ])",
};

// A look is a piece of JSON, not a whole object: it opens with the value of "components" and goes
// on with a "children" key, so the caller must write the "components" key before it and the
// closing brace after it.
std::string Look(int look, bool healthBar) {
    std::string s = kLooks[look];
    // Characters 0 and 1 of each look are "[ ". The new text opens the array again, puts the bar
    // first and ends in a comma, so the shape that follows becomes the next element. A look that
    // began in another way would come out as broken JSON.
    if (healthBar) s.replace(0, 2, R"([ { "type": "HealthBar", "fill": 0.6, "offset": [0, 1.5, 0] }, )");
    return s;
}

std::string CrowdScene(int units, bool healthBars) {
    std::string s = R"({ "objects": [
        { "name": "Camera", "position": [0, 38, -30], "rotation": [50, 0, 0], "components": [ { "type": "Camera", "fieldOfView": 60 } ] },
        { "name": "Sun", "rotation": [55, 35, 0], "components": [ { "type": "Light" } ] },
        { "name": "Ground", "scale": [80, 1, 80], "components": [ { "type": "MeshRenderer", "primitive": "Plane", "color": "#7fae5a" } ] })";
    // The objects array is still open here. Each unit brings its own leading comma, so the text
    // stays valid with no units at all, and the return line closes the array and the scene.
    for (int i = 0; i < units; ++i) {
        // Rows of 40, centred near the origin: unit 0 stands at x -20, z -12 and unit 999 (gx 39,
        // gz 24) at x 19, z 12. As 40 is a multiple of 5, each column holds a single look, and
        // 1000 units make 200 of each.
        const int gx = i % 40, gz = i / 40;
        s += ",{ \"name\": \"U" + std::to_string(i) + "\", \"position\": [" + std::to_string(gx - 20) + ", 0.5, " +
             std::to_string(gz - 12) + "], \"components\": " + Look(i % 5, healthBars) + " }";
    }
    return s + "] }";
}

void RunCrowd(Renderer& renderer, bool healthBars) {
    WorldOptions o;
    o.assetsDir = OUTPOST_ASSETS;
    World world(o);
    RegisterEngineTypes(world);
    RegisterGameTypes(world);
    world.device.SetScreenSize({540, 960});
    world.renderer = &renderer;
    const int units = 1000;
    world.scene().LoadFromString(CrowdScene(units, healthBars), "crowd.json");
    world.scene().Frame(1.0f / 60);  // warm-up: shaders, buffers
    const int frames = 60;
    const auto t0 = std::chrono::steady_clock::now();
    double renderMs = 0;
    // glFinish makes each frame wait for its drawing, so the wall time covers the whole frame. The
    // renderer's own frameMs is read before that wait and does not include it.
    for (int i = 0; i < frames; ++i) {
        world.scene().Frame(1.0f / 60);
        renderMs += renderer.Stats().frameMs;
        glFinish();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // A copy of the last frame's counts: the draw calls, triangles and shapes printed below belong
    // to one frame and are no average.
    const RenderStats s = renderer.Stats();
    // The submission pass alone, as the render system runs it before each draw.
    RenderQueue queue;
    const RenderSystem& system = *RenderSystem::Of(world.scene());
    // The passes are timed together and averaged: 50 ms for all 200 would print as 0.250 ms. They
    // all submit into the same queue object.
    const int passes = 200;
    const auto s0 = std::chrono::steady_clock::now();
    for (int i = 0; i < passes; ++i) system.Submit(queue);
    const double submitMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - s0).count() / passes;
    std::printf("crowd of %d units in 5 looks%s (%d shapes drawn):\n", units, healthBars ? ", each with a health bar" : "",
                s.instances);
    std::printf("  draw calls per frame  %d   (aim: <= 60)\n", s.drawCalls);
    std::printf("  triangles per frame   %d\n", s.triangles);
    std::printf("  submission pass       %.3f ms CPU per frame\n", submitMs);
    std::printf("  offscreen 540x960     %.1f frames/s (%.1f ms CPU in the renderer per frame)\n", frames / seconds,
                renderMs / frames);
    // The pixels are those of the last frame drawn above. The two crowds write to different names,
    // so the second picture does not replace the first.
    const ImageData img = renderer.ReadPixels();
    WritePng(healthBars ? "bench_render_crowd_bars.png" : "bench_render_crowd.png", img);
    // Detached before the world is destroyed on return, so its teardown finds no renderer here;
    // main owns the renderer and uses it for the next crowd.
    world.renderer = nullptr;
}

}  // namespace

int main() {
    // SDL picks its video driver while the subsystem starts, so the hint has to come first.
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::printf("bench_render: no offscreen video (%s)\n", SDL_GetError());
        return 1;
    }
    // These attributes act on windows and contexts created later, so they are set before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_Window* window = SDL_CreateWindow("bench", 0, 0, 540, 960, SDL_WINDOW_OPENGL);
    // No window leaves the context null too, so the one check below catches either failure.
    SDL_GLContext ctx = window ? SDL_GL_CreateContext(window) : nullptr;
    if (!ctx) {
        std::printf("bench_render: no EGL context (%s)\n", SDL_GetError());
        return 1;
    }
    {
        // The inner block destroys the renderer while the GL context still exists; after
        // SDL_GL_DeleteContext it could no longer free GL objects of its own.
        Renderer renderer;
        if (!renderer.Init(OUTPOST_ASSETS)) return 1;
        renderer.Resize(540, 960);
        RunCrowd(renderer, false);
        RunCrowd(renderer, true);
    }
    SDL_GL_DeleteContext(ctx);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
