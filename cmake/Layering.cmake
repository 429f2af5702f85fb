# The engine's layering, held by the build.
#
#   outpost_engine_library(<folder> [USES <folder>...] [PUBLIC <target>...] [SYSTEM_INCLUDES <dir>...])
#
# makes the library outpost_<folder> from src/platform/<folder>/ (its sources in subfolders
# too; an interface library when the folder has headers only). Its sources compile against an
# include view of their own, <build>/include-views/<folder>/platform/, holding links to its own
# folder and to the folders it USES, and nothing else: src/ itself is on no engine library's
# include path. What the library gives its users is narrower: a view of its own folder only,
# and the libraries that its headers include (found by reading them), so a library never sees
# a folder through another one's use of it: physics uses scene, scene's sources use assets, and
# an assets header named in physics is "No such file". At configure time every quoted include
# of the folder is also checked, so the error names the rule, and includes that could step out
# of the view ("../", absolute paths) are refused; the layering test checks the real tree again
# at test time, from the rules written to <build>/include-views/<folder>.uses.
#
# The list of engine libraries is kept in the global property OUTPOST_ENGINE_LIBRARIES.

set(OUTPOST_INCLUDE_VIEWS ${CMAKE_BINARY_DIR}/include-views)

function(_outpost_check_includes folder allowed)
    file(GLOB_RECURSE files ${CMAKE_SOURCE_DIR}/src/platform/${folder}/*.h ${CMAKE_SOURCE_DIR}/src/platform/${folder}/*.cpp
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

# The engine folders that the headers of <folder> include, other than itself, into <out>.
function(_outpost_header_uses folder out)
    file(GLOB_RECURSE headers ${CMAKE_SOURCE_DIR}/src/platform/${folder}/*.h)
    set(found "")
    foreach(header ${headers})
        file(STRINGS ${header} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]platform/")
        foreach(line ${lines})
            if(line MATCHES "platform/([^/]+)/" AND NOT CMAKE_MATCH_1 STREQUAL folder)
                list(APPEND found ${CMAKE_MATCH_1})
            endif()
        endforeach()
    endforeach()
    list(REMOVE_DUPLICATES found)
    set(${out} "${found}" PARENT_SCOPE)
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

    # The sources' view: the folder and the folders it uses.
    set(view ${OUTPOST_INCLUDE_VIEWS}/${folder})
    file(REMOVE_RECURSE ${view})
    file(MAKE_DIRECTORY ${view}/platform)
    foreach(visible ${folder} ${ARG_USES})
        file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/platform/${visible} ${view}/platform/${visible} SYMBOLIC)
    endforeach()
    # The users' view: the folder alone.
    set(exported ${OUTPOST_INCLUDE_VIEWS}/${folder}.exported)
    file(REMOVE_RECURSE ${exported})
    file(MAKE_DIRECTORY ${exported}/platform)
    file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/platform/${folder} ${exported}/platform/${folder} SYMBOLIC)
    _outpost_check_includes(${folder} "${folder};${ARG_USES}")
    file(WRITE ${OUTPOST_INCLUDE_VIEWS}/${folder}.uses "${folder};${ARG_USES}")
    _outpost_header_uses(${folder} header_uses)

    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
    if(sources)
        add_library(${target} STATIC ${sources})
        set(scope PUBLIC)
        set(private PRIVATE)
        target_link_libraries(${target} PRIVATE outpost_warnings)
        target_include_directories(${target} PRIVATE ${view})
    else()
        add_library(${target} INTERFACE)
        set(scope INTERFACE)
        set(private INTERFACE)  # a header-only folder has no sources of its own to hide uses in
    endif()
    target_include_directories(${target} INTERFACE ${exported})
    if(ARG_SYSTEM_INCLUDES)
        target_include_directories(${target} SYSTEM ${scope} ${ARG_SYSTEM_INCLUDES})
    endif()
    foreach(used ${ARG_USES})
        list(FIND header_uses ${used} in_headers)
        if(in_headers EQUAL -1)
            target_link_libraries(${target} ${private} outpost_${used})
        else()
            target_link_libraries(${target} ${scope} outpost_${used})
        endif()
    endforeach()
    if(ARG_PUBLIC)
        target_link_libraries(${target} ${scope} ${ARG_PUBLIC})
    endif()
    set_property(GLOBAL APPEND PROPERTY OUTPOST_ENGINE_LIBRARIES ${target})
endfunction()
