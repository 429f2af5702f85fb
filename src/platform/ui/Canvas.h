#pragma once

#include "platform/core/Component.h"
#include "platform/core/Enum.h"
#include "platform/scene/Reflection.h"

namespace outpost {

enum class CanvasMode { ScreenSpace, WorldSpace };
}  // namespace outpost
OUTPOST_ENUM(outpost::CanvasMode, ScreenSpace, WorldSpace)

namespace outpost {

// Root of a UI tree. A screen-space canvas is laid out on the reference screen
// (1080 x 1920) and scaled to the real one by `scaleFactor`; a world-space canvas hangs in
// the scene (health bars, floating texts) at `worldScale` metres per canvas unit.
class Canvas : public Component {
public:
    static constexpr float kReferenceWidth = 1080;
    static constexpr float kReferenceHeight = 1920;

    CanvasMode renderMode = CanvasMode::ScreenSpace;
    float scaleFactor = 1;  // real pixels per reference pixel; the renderer keeps it current
    float worldScale = 0.01f;
    int sortingOrder = 0;
        bool faceCamera = true;  // world space: turn to face the camera every frame
    // World space: a canvas that keeps clear (drawn or not, its whole rectangle) hides, in each
    // frame, every canvas that gives way and would be drawn over it on the screen: a building's
    // health bar never covers the hero.
    bool keepClear = false;
    bool givesWay = false;

    float ScaleFactor() const { return scaleFactor; }

    static void Reflect(Reflection<Canvas>& r);
    void DumpState(nlohmann::json& out) const override;
};

}  // namespace outpost
