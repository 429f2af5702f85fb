// Compiled with the render library's include path: everything render declares is found.
#include "platform/core/Scene.h"
#include "platform/draw2d/DrawLayers.h"
#include "platform/render/Camera.h"
#include "platform/scene/TypeRegistry.h"

int outpost_layering_probe_allowed() { return 0; }
