#pragma once

#include "platform/core/Component.h"
#include "platform/core/Ref.h"
#include "platform/scene/Reflection.h"

namespace outpost {

class Canvas;

// Marks a window that takes the whole player's attention. Its owner opens and closes it as
// before (showing `window`, or this object when `window` is empty); the scene's WindowQueue
// decides whether it is on screen: only the most urgent open window is drawn and takes
// touches, the others wait, still open for their owners, until it closes.
//
// Priorities, highest first: the end of a level (win, lose), the first-start prompts, the
// tutorials, the windows the player walks into, and last the offers nobody asked for.
class ModalWindow : public Component {
public:
    static constexpr int kLevelEnd = 100;
    static constexpr int kPause = 90;
    static constexpr int kFirstStart = 80;
    static constexpr int kTutorial = 50;
    static constexpr int kAsked = 40;
    static constexpr int kOffer = 10;

    int priority = kAsked;
    Ref<SceneObject> window;  // what its owner shows and hides; empty: this object

    // Open as its owner sees it, whether or not it is drawn now.
    bool IsOpen() const;
    // Open and drawn: the one window the queue lets through.
    bool IsShown() const;
    bool IsHeld() const { return held_; }

    static void Reflect(Reflection<ModalWindow>& r);
    void DumpState(nlohmann::json& out) const override;

private:
    friend class WindowQueue;
    void Hold(bool held);
    Canvas* RootCanvas() const;

    uint64_t openedAt_ = 0;  // the queue's count when it first saw it open; 0 while closed
    bool held_ = false;
};

}  // namespace outpost
