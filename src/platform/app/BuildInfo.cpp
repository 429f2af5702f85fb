/*
 * Joins facts fixed at compile time into one line of four parts separated by spaces; nothing is
 * looked up at run time.
 */
#include "platform/app/BuildInfo.h"

#include "OutpostBuildId.h"

#ifndef OUTPOST_BUILD_TYPE
#define OUTPOST_BUILD_TYPE "unknown"
#endif

namespace outpost {

namespace {

// Two steps are needed: # does not expand its argument, so OUTPOST_STR2(__GNUC__) alone would give
// "__GNUC__", not "12".
#define OUTPOST_STR2(x) #x
#define OUTPOST_STR(x) OUTPOST_STR2(x)

// Clang is tested first because it defines __GNUC__ too.
constexpr const char* kCompiler =
#if defined(__clang__)
    "clang-" OUTPOST_STR(__clang_major__) "." OUTPOST_STR(__clang_minor__) "." OUTPOST_STR(__clang_patchlevel__)
#elif defined(__GNUC__)
    "gcc-" OUTPOST_STR(__GNUC__) "." OUTPOST_STR(__GNUC_MINOR__) "." OUTPOST_STR(__GNUC_PATCHLEVEL__)
#else
    "cc"
#endif
#if defined(_LIBCPP_VERSION)
    "+libc++"
#endif
    ;

constexpr const char* kProcessor =
#if defined(__aarch64__)
    "aarch64";
#elif defined(__x86_64__)
    "x86_64";
#else
    "other";
#endif

}  // namespace

std::string BuildIdentity() {
    return std::string(OUTPOST_SOURCE_ID) + " " + kCompiler + " " + OUTPOST_BUILD_TYPE + " " + kProcessor;
}

}  // namespace outpost
