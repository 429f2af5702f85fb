/*
 * Looks up the app's surface for its size, falling back to the struct's default 1080x1920.
 */
#include "platform/core/ScreenSurface.h"

#include "platform/core/AppContext.h"
#include "platform/core/Scene.h"

namespace outpost {

Vec2 ScreenSizeOf(const Scene& scene) {
    if (const ScreenSurface* surface = scene.app().Find<ScreenSurface>()) return surface->size;
    return ScreenSurface{}.size;
}

}  // namespace outpost
