// libFuzzer entry of the recording target (body in FuzzTargets.h).
#include "FuzzTargets.h"
#include "FuzzMain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    outpost::fuzz::Recording(data, size);
    return 0;
}
