#pragma once

#include <string>

namespace outpost {

// Which build this is, as recordings and bug reports carry it: the source commit ("-dirty"
// with uncommitted changes), the compiler, the build type and the processor, e.g.
//   4219402abc12 gcc-12.2.0 Debug x86_64
// Two runs of one identity replay each other's recordings to the same state.
std::string BuildIdentity();

}  // namespace outpost
