# Writes OUT (a header) with the build's source identity: the commit, "-dirty" when the work
# tree has changes, "unknown" outside a git clone. Run by the build every time; the header is
# rewritten only when the identity changed, so nothing recompiles without a reason.
#   cmake -DSOURCE_DIR=... -DOUT=... -P cmake/BuildId.cmake
execute_process(COMMAND git -C ${SOURCE_DIR} rev-parse --short=12 HEAD
                OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
if(failed OR commit STREQUAL "")
    set(id "unknown")
else()
    execute_process(COMMAND git -C ${SOURCE_DIR} status --porcelain --untracked-files=no
                    OUTPUT_VARIABLE changes OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    set(id "${commit}")
    if(NOT changes STREQUAL "")
        string(APPEND id "-dirty")
    endif()
endif()
set(text "// Written by cmake/BuildId.cmake at build time.\n#define OUTPOST_SOURCE_ID \"${id}\"\n")
if(EXISTS ${OUT})
    file(READ ${OUT} old)
else()
    set(old "")
endif()
if(NOT old STREQUAL text)
    file(WRITE ${OUT} "${text}")
endif()
