#pragma once

#include <cstdint>

#include "platform/core/Component.h"
#include "platform/scene/Reflection.h"

namespace outpost {

class ModalWindow;
class Scene;

// At most one modal window on screen. Every frame, before the frame is drawn, the open
// windows are ranked by priority and, within one priority, by the order they opened in (the
// first come is answered first); the first is shown, the others are held back until it closes.
// A held window stays open for its owner, so no window logic changes with the queue.
class WindowQueue : public Component {
public:
    static WindowQueue* Of(const Scene& scene);

    void OnLateFrame() override { Settle(); }

    // Ranks the open windows now and shows only the first; returns it (null when none is open).
    ModalWindow* Settle();
    // The window on screen, as of the last settling.
    ModalWindow* Shown() const;
    bool AnyShown() const { return Shown() != nullptr; }
    int OpenCount() const;

    static void Reflect(Reflection<WindowQueue>& r);
    void DumpState(nlohmann::json& out) const override;

private:
    uint64_t opened_ = 0;
};

}  // namespace outpost
