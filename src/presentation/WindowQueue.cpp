/*
 * Settles which open window may be drawn in two passes: the first numbers newly opened windows and
 * finds the winner, the second holds every other open one. Holding does not change IsOpen, so
 * waiting windows compete again at each settling.
 */
#include "presentation/WindowQueue.h"

#include <nlohmann/json.hpp>

#include "platform/core/Scene.h"
#include "presentation/ModalWindow.h"

namespace outpost {

WindowQueue* WindowQueue::Of(const Scene& scene) { return scene.FindFirst<WindowQueue>(); }

ModalWindow* WindowQueue::Settle() {
    ModalWindow* first = nullptr;
    const auto windows = scene().FindAll<ModalWindow>(true);
    for (ModalWindow* w : windows) {
        if (!w->IsOpen()) {
            // Forgetting the number sends a reopened window behind its equals.
            w->openedAt_ = 0;
            continue;
        }
        // Counting starts at 1, which leaves 0 to mean closed.
        if (w->openedAt_ == 0) w->openedAt_ = ++opened_;
        // With priorities 40, 40 and 100 opened in that order, the third wins; once it closes, the
        // first does.
        if (!first || w->priority > first->priority ||
            (w->priority == first->priority && w->openedAt_ < first->openedAt_))
            first = w;
    }
    // A closed window is let through, so it is drawn the moment it opens again unless a
    // more urgent one is up by then.
    for (ModalWindow* w : windows) w->Hold(w->IsOpen() && w != first);
    return first;
}

ModalWindow* WindowQueue::Shown() const {
    for (ModalWindow* w : scene().FindAll<ModalWindow>(true))
        if (w->IsShown()) return w;
    return nullptr;
}

int WindowQueue::OpenCount() const {
    int n = 0;
    for (ModalWindow* w : scene().FindAll<ModalWindow>(true)) n += w->IsOpen() ? 1 : 0;
    return n;
}

void WindowQueue::Reflect(Reflection<WindowQueue>&) {}

void WindowQueue::DumpState(nlohmann::json& out) const {
    const ModalWindow* shown = Shown();
    out["windowQueue"] = {{"open", OpenCount()}, {"shown", shown ? shown->object().Path() : std::string()}};
}

}  // namespace outpost
