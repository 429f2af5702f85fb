# Cross build for arm64 Linux (the phone's processor) with Debian's cross compiler, against
# the arm64 sysroot that `scripts/setup.sh --arm64` unpacks. Programs built here run under
# qemu-user: CMAKE_CROSSCOMPILING_EMULATOR is what ctest, test discovery and the tests that
# start the game as a child process put in front of an arm64 program.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

if(DEFINED ENV{OUTPOST_ARM64_SYSROOT})
    set(OUTPOST_ARM64_SYSROOT "$ENV{OUTPOST_ARM64_SYSROOT}" CACHE PATH "The arm64 sysroot")
else()
    set(OUTPOST_ARM64_SYSROOT /opt/outpost-arm64-sysroot CACHE PATH "The arm64 sysroot")
endif()
if(NOT EXISTS "${OUTPOST_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu")
    message(FATAL_ERROR "No arm64 sysroot at ${OUTPOST_ARM64_SYSROOT}: run scripts/setup.sh --arm64")
endif()

set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_SYSROOT "${OUTPOST_ARM64_SYSROOT}")
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)

# Libraries and headers from the sysroot only; programs (pkg-config, the compilers) from the host.
set(CMAKE_FIND_ROOT_PATH "${OUTPOST_ARM64_SYSROOT}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ENV{PKG_CONFIG_SYSROOT_DIR} "${OUTPOST_ARM64_SYSROOT}")
set(ENV{PKG_CONFIG_LIBDIR} "${OUTPOST_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu/pkgconfig:${OUTPOST_ARM64_SYSROOT}/usr/share/pkgconfig")

# The sysroot's shared libraries name each other by soname; the linker looks for them here.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,-rpath-link,${OUTPOST_ARM64_SYSROOT}/usr/lib/aarch64-linux-gnu -Wl,-rpath-link,${OUTPOST_ARM64_SYSROOT}/lib/aarch64-linux-gnu")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${CMAKE_EXE_LINKER_FLAGS_INIT}")

find_program(OUTPOST_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64 REQUIRED)
# -L: the loader and the libraries come from the sysroot.
set(CMAKE_CROSSCOMPILING_EMULATOR "${OUTPOST_QEMU_AARCH64};-L;${OUTPOST_ARM64_SYSROOT}")
