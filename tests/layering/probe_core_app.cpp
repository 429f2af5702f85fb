// Compiled with the core library's include path: the world belongs to the app on top.
#include "platform/app/World.h"

int outpost_layering_probe_core_app() { return 0; }
