# cmake -DSOURCE=<source> -DFOLDER=<folder> -DALLOWED=<folder,used,...> -P check_folder.cmake
# Runs the configure-time include check on one engine folder of a source tree.
cmake_minimum_required(VERSION 3.25)
set(CMAKE_SOURCE_DIR "${SOURCE}")
include(${SOURCE}/cmake/Layering.cmake)
string(REPLACE "," ";" allowed "${ALLOWED}")
_outpost_check_includes(${FOLDER} "${allowed}")
