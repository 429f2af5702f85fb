// libFuzzer entry of the prefs open target (body in FuzzTargets.h).
#include "FuzzTargets.h"
#include "FuzzMain.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    outpost::fuzz::PrefsOpen(data, size);
    return 0;
}
