# SQLite for the Windows build: Debian has no mingw-w64 SQLite, so SQLite's amalgamation is
# compiled here into a static library (sqlite_amalgamation), which keeps the program free of
# DLLs beyond Windows' own. scripts/fetch-sqlite-sources.sh (run by `make windows`) fetches its
# two files into fetched/sqlite; they are checked here against the same pins, so that a copy
# changed after the fetch is never built.
set(ROOMCARD_SQLITE_SOURCE_DIR ${PROJECT_SOURCE_DIR}/fetched/sqlite)
set(sqlite_pins_file ${CMAKE_CURRENT_LIST_DIR}/sqlite_amalgamation.sha256)
file(STRINGS ${sqlite_pins_file} sqlite_pins)
foreach(pin IN LISTS sqlite_pins)
    if(NOT pin MATCHES "^([0-9a-f]+)  (.+)$")
        message(FATAL_ERROR "${sqlite_pins_file}: not a SHA-256 line: ${pin}")
    endif()
    set(pinned_sum ${CMAKE_MATCH_1})
    set(source ${ROOMCARD_SQLITE_SOURCE_DIR}/${CMAKE_MATCH_2})
    if(NOT EXISTS ${source})
        message(FATAL_ERROR "${source} is missing: scripts/install-deps.sh test (run by make windows) "
                            "fetches SQLite's sources for the Windows build")
    endif()
    file(SHA256 ${source} sum)
    if(NOT sum STREQUAL pinned_sum)
        message(FATAL_ERROR "${source} is not the pinned file (SHA-256 ${sum}, pinned ${pinned_sum} "
                            "in ${sqlite_pins_file}): scripts/install-deps.sh test fetches it anew")
    endif()
    # A change to the file runs this check again.
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
endforeach()

enable_language(C)
if(CCACHE_PROGRAM)
    set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()
add_library(sqlite_amalgamation STATIC ${ROOMCARD_SQLITE_SOURCE_DIR}/sqlite3.c)
target_include_directories(sqlite_amalgamation SYSTEM PUBLIC ${ROOMCARD_SQLITE_SOURCE_DIR})
target_compile_definitions(sqlite_amalgamation PRIVATE
    # Serialized, as Debian's library is: a connection may be used from more than one thread.
    SQLITE_THREADSAFE=1
    # The program loads no SQLite extension, so the code that would load one from a DLL is left out.
    SQLITE_OMIT_LOAD_EXTENSION)
# SQLite's Windows file code leaves two parameters unused; its warnings are not ours to mend, and
# ROOMCARD_WERROR would stop the build on them.
target_compile_options(sqlite_amalgamation PRIVATE -Wno-unused-parameter)
