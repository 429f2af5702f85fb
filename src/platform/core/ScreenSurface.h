#pragma once

#include "platform/core/MathTypes.h"

namespace outpost {

class Scene;

// The drawing surface in pixels: the reference screen in headless runs, the window's
// drawable size otherwise. UI scaling and camera rectangles follow it.
struct ScreenSurface {
    Vec2 size{1080, 1920};
};

// The surface the app gave the scene's world; the reference screen when it gave none.
Vec2 ScreenSizeOf(const Scene& scene);

}  // namespace outpost
