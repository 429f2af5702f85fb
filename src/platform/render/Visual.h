#pragma once

#include "platform/core/Component.h"

namespace outpost {

class RenderQueue;

// A component that shows something in the world. Once a frame, while it is enabled on an
// active object, it puts its draw items in the queue; a new kind of visual is a new
// subclass, never a change to the renderer.
class Visual : public Component {
public:
    virtual void Submit(RenderQueue& queue) const = 0;
};

}  // namespace outpost
