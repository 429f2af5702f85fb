#pragma once

// Where the suite finds the programs and files of its build: the game, its assets, the helper
// programs, the source tree, and the emulator that starts a cross-built program. Each test
// names them through the OUTPOST_* macros, which the build points at these variables; their
// values are in one generated file (build/<preset>/test_paths.cpp), so no test's compiled code
// holds the build's own paths and a compiler cache serves a clone in another folder too.
namespace outpost::test_paths {
extern const char* const kBinary;
extern const char* const kAssets;
extern const char* const kKillProbe;
extern const char* const kSourceDir;
extern const char* const kLockHolder;
extern const char* const kEmulator;
extern const char* const kDumpCompare;
}  // namespace outpost::test_paths
