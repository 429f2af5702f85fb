// libFuzzer entry of the config target (body in FuzzTargets.h).
#include "FuzzTargets.h"
#include "FuzzMain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    outpost::fuzz::Config(data, size);
    return 0;
}
