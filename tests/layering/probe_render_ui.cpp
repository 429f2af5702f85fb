// Compiled with the render library's include path: the UI is a sibling, not below it.
#include "platform/ui/UiSystem.h"

int outpost_layering_probe_render_ui() { return 0; }
