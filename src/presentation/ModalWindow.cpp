#include "presentation/ModalWindow.h"

#include <nlohmann/json.hpp>

#include "platform/core/SceneObject.h"
#include "platform/ui/Canvas.h"

namespace outpost {

bool ModalWindow::IsOpen() const {
    if (!object().ActiveInHierarchy() || !Enabled()) return false;
    const SceneObject* w = window.Get();
    return w ? w->ActiveInHierarchy() : true;
}

bool ModalWindow::IsShown() const { return IsOpen() && !held_; }

Canvas* ModalWindow::RootCanvas() const { return object().GetComponent<Canvas>(); }

// Holding switches the window's canvas off: nothing of it is laid out, drawn or touched,
// while every object of it keeps its state and sequences.
void ModalWindow::Hold(bool held) {
    held_ = held;
    if (Canvas* c = RootCanvas(); c && c->Enabled() == held) c->SetEnabled(!held);
}

void ModalWindow::Reflect(Reflection<ModalWindow>& r) {
    r.Field("priority", &ModalWindow::priority);
    r.Field("window", &ModalWindow::window);
}

void ModalWindow::DumpState(nlohmann::json& out) const {
    out["modal"] = {{"priority", priority}, {"open", IsOpen()}, {"held", held_}};
}

}  // namespace outpost
