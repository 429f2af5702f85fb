# cmake -DBUILD_DIR=<build> -DSOURCE_DIR=<source> -P check_layering.cmake
#
# The engine's layering holds in a real build: the probe that includes only what its library
# declares compiles, and each probe that includes a header of a layer its library may not
# see fails with that header not found. Then the configure-time check is run on fixture
# folders: a declared include passes; a climbing one and a "../" one are refused.

cmake_minimum_required(VERSION 3.25)

set(cases
    "probe_allowed|PASS|"
    "probe_render_ui|FAIL|platform/ui/UiSystem.h"
    "probe_core_app|FAIL|platform/app/World.h"
    "probe_services_ui|FAIL|platform/ui/Text.h"
    "probe_physics_assets|FAIL|platform/assets/AssetFile.h")
set(failures "")
foreach(case ${cases})
    string(REPLACE "|" ";" parts "${case}")
    list(GET parts 0 probe)
    list(GET parts 1 expect)
    list(GET parts 2 header)
    execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target outpost_layering_${probe}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(expect STREQUAL "PASS" AND NOT rc EQUAL 0)
        string(APPEND failures "\n${probe}: expected to compile, failed:\n${out}")
    elseif(expect STREQUAL "FAIL")
        if(rc EQUAL 0)
            string(APPEND failures "\n${probe}: compiled, but it includes ${header}, which its library may not see")
        elseif(NOT out MATCHES "${header}: No such file" AND NOT out MATCHES "'${header}' file not found")  # GCC, clang
            string(APPEND failures "\n${probe}: failed for another reason than ${header} not found:\n${out}")
        endif()
    endif()
endforeach()

# The real tree as it stands now (an include added since cmake last ran is checked too), each
# engine folder against the folders it declared (<build>/include-views/<folder>.uses).
file(GLOB rules ${BUILD_DIR}/include-views/*.uses)
if(NOT rules)
    string(APPEND failures "\nno engine library's rules in ${BUILD_DIR}/include-views/")
endif()
foreach(rule ${rules})
    get_filename_component(folder ${rule} NAME_WE)
    file(READ ${rule} allowed)
    string(REPLACE ";" "," allowed "${allowed}")
    execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE=${SOURCE_DIR} -DFOLDER=${folder} -DALLOWED=${allowed}
                            -P ${SOURCE_DIR}/tests/layering/check_folder.cmake
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(NOT rc EQUAL 0)
        string(APPEND failures "\nthe real tree, ${folder}:\n${out}")
    endif()
endforeach()

# The configure-time check, on fixture folders of a scratch source tree.
set(scratch ${BUILD_DIR}/layering-check)
file(REMOVE_RECURSE ${scratch})
set(fixtures
    "declared|core|#include \"platform/core/Scene.h\"|PASS|"
    "climbing|core|#include \"platform/ui/Text.h\"|FAIL|src/platform/climbing/Probe.cpp: includes platform/ui/Text.h"
    "climbing_angled|core|#include <platform/app/World.h>|FAIL|includes platform/app/World.h"
    "stepping_out|core|#include \"../ui/Text.h\"|FAIL|includes \"../ui/Text.h\"")
foreach(fixture ${fixtures})
    string(REPLACE "|" ";" parts "${fixture}")
    list(GET parts 0 folder)
    list(GET parts 1 uses)
    list(GET parts 2 line)
    list(GET parts 3 expect)
    list(GET parts 4 message)
    file(WRITE ${scratch}/${folder}/src/platform/${folder}/Probe.cpp "${line}\n")
    file(WRITE ${scratch}/${folder}/run.cmake
         "set(CMAKE_SOURCE_DIR \"${scratch}/${folder}\")\n"
         "include(\"${SOURCE_DIR}/cmake/Layering.cmake\")\n"
         "_outpost_check_includes(${folder} \"${folder};${uses}\")\n")
    execute_process(COMMAND ${CMAKE_COMMAND} -P ${scratch}/${folder}/run.cmake
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
    if(expect STREQUAL "PASS" AND NOT rc EQUAL 0)
        string(APPEND failures "\nconfigure check, ${folder}: refused a declared include:\n${out}")
    elseif(expect STREQUAL "FAIL")
        string(REPLACE "\n" " " flat "${out}")
        string(FIND "${flat}" "${message}" at)
        if(rc EQUAL 0 OR at EQUAL -1)
            string(APPEND failures "\nconfigure check, ${folder}: expected a refusal saying '${message}', got:\n${out}")
        endif()
    endif()
endforeach()

if(failures)
    message(FATAL_ERROR "engine layering:${failures}")
endif()
message(STATUS "engine layering holds: ${cases}")
