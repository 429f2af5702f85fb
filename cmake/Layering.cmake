# The engine's layering, held by the build.
#
#   outpost_engine_library(<folder> [USES <folder>...] [PUBLIC <target>...] [SYSTEM_INCLUDES <dir>...])
#
# makes the library outpost_<folder> from src/platform/<folder>/*.cpp (an interface library
# when the folder has headers only). It links the libraries of the folders it USES and
# compiles against an include view, <build>/include-views/<folder>/platform/, holding links
# to its own folder and to those folders only; src/ itself is on no engine library's include
# path. A header of any other folder is not found, so an include that climbs fails to
# compile. At configure time every quoted include of the folder is also checked, so the
# error names the rule, and includes that could step out of the view ("../", absolute
# paths) are refused.
#
# The list of engine libraries is kept in the global property OUTPOST_ENGINE_LIBRARIES.

set(OUTPOST_INCLUDE_VIEWS ${CMAKE_BINARY_DIR}/include-views)

function(_outpost_check_includes folder allowed)
    file(GLOB files ${CMAKE_SOURCE_DIR}/src/platform/${folder}/*.h ${CMAKE_SOURCE_DIR}/src/platform/${folder}/*.cpp
         ${CMAKE_SOURCE_DIR}/src/platform/${folder}/*.c)
    set(problems "")
    foreach(file ${files})
        file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
        file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${file})
        foreach(line ${lines})
            if(NOT line MATCHES "#[ \t]*include[ \t]*([\"<])([^\">]+)[\">]")
                continue()
            endif()
            set(quote "${CMAKE_MATCH_1}")
            set(path "${CMAKE_MATCH_2}")
            if(path MATCHES "^platform/([^/]+)/")
                list(FIND allowed "${CMAKE_MATCH_1}" found)
                if(found EQUAL -1)
                    string(APPEND problems "\n  ${shown}: includes ${path}; ${folder} may use: ${allowed}")
                endif()
            elseif(quote STREQUAL "\"" AND (path MATCHES "\\.\\." OR IS_ABSOLUTE "${path}" OR path MATCHES "/"))
                string(APPEND problems "\n  ${shown}: includes \"${path}\"; engine headers are named \"platform/<folder>/<file>\"")
            endif()
        endforeach()
    endforeach()
    if(problems)
        message(FATAL_ERROR "engine layering: an include climbs or leaves its layer:${problems}\n"
                            "See docs/architecture.md, \"Layers\".")
    endif()
endfunction()

function(outpost_engine_library folder)
    cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "USES;PUBLIC;SYSTEM_INCLUDES")
    set(target outpost_${folder})
    set(dir ${CMAKE_SOURCE_DIR}/src/platform/${folder})
    if(NOT IS_DIRECTORY ${dir})
        message(FATAL_ERROR "engine layering: no folder src/platform/${folder}")
    endif()
    foreach(used ${ARG_USES})
        if(NOT TARGET outpost_${used})
            message(FATAL_ERROR "engine layering: ${folder} uses ${used}, which must be declared before it")
        endif()
    endforeach()

    set(view ${OUTPOST_INCLUDE_VIEWS}/${folder})
    file(REMOVE_RECURSE ${view})
    file(MAKE_DIRECTORY ${view}/platform)
    foreach(visible ${folder} ${ARG_USES})
        file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/platform/${visible} ${view}/platform/${visible} SYMBOLIC)
    endforeach()
    _outpost_check_includes(${folder} "${folder};${ARG_USES}")

    file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    if(sources)
        add_library(${target} STATIC ${sources})
        set(scope PUBLIC)
        target_link_libraries(${target} PRIVATE outpost_warnings)
    else()
        add_library(${target} INTERFACE)
        set(scope INTERFACE)
    endif()
    target_include_directories(${target} ${scope} ${view})
    if(ARG_SYSTEM_INCLUDES)
        target_include_directories(${target} SYSTEM ${scope} ${ARG_SYSTEM_INCLUDES})
    endif()
    foreach(used ${ARG_USES})
        target_link_libraries(${target} ${scope} outpost_${used})
    endforeach()
    if(ARG_PUBLIC)
        target_link_libraries(${target} ${scope} ${ARG_PUBLIC})
    endif()
    set_property(GLOBAL APPEND PROPERTY OUTPOST_ENGINE_LIBRARIES ${target})
endfunction()
