#include "platform/render/DriverPin.h"

// GCC names an AddressSanitizer build with __SANITIZE_ADDRESS__; clang 14 only answers
// __has_feature(address_sanitizer).
#if defined(__SANITIZE_ADDRESS__)
#define OUTPOST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define OUTPOST_ADDRESS_SANITIZER 1
#endif
#endif

#if defined(OUTPOST_ADDRESS_SANITIZER)
#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>
#endif

namespace outpost {

void PinLoadedDriversForLeakChecks() {
#if defined(OUTPOST_ADDRESS_SANITIZER)
    std::vector<std::string> paths;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* out) {
            if (info->dlpi_name && info->dlpi_name[0] == '/')
                static_cast<std::vector<std::string>*>(out)->push_back(info->dlpi_name);
            return 0;
        },
        &paths);
    // RTLD_NOLOAD takes only what is already there; RTLD_NODELETE keeps it past dlclose.
    for (const std::string& p : paths) dlopen(p.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#endif
}

}  // namespace outpost
