// Compiled with the services library's include path: services stand on core only.
#include "platform/ui/Text.h"

int outpost_layering_probe_services_ui() { return 0; }
