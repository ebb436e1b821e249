# The program's version. The project's own (x.y.z in project() of the top CMakeLists.txt) is the
# one place it is set; a build from a git checkout adds the commit as build metadata
# (1.1.0+g467ff87), so two builds of one version from different commits tell themselves apart,
# while a copy without git (a tarball, `git archive`) builds the plain version.
#
# Whether the tree is a git checkout is decided here, at configure time. The commit is read again
# at every build by a step that rewrites the text only when it changed: a new commit without a new
# configure run gets its own text, and an unchanged one recompiles nothing.
#
# For CMake files after this one:
#   ROOMCARD_VERSION, ROOMCARD_VERSION_MAJOR/_MINOR/_PATCH  the numbers, x.y.z
#   ROOMCARD_VERSION_HEADER  defines ROOMCARD_VERSION_TEXT, for C++ and the resource compiler
#   ROOMCARD_VERSION_NSH     defines VERSION_TEXT, for makensis
#   ROOMCARD_VERSION_CPACK   sets CPACK_PACKAGE_VERSION, read when cpack runs
#   roomcard_program_version the target that keeps the three files current

# Only for tests that need an older build of this tree (an upgrade over it); a release never sets it.
set(ROOMCARD_VERSION_FOR_TESTS "" CACHE STRING "Tests only: build this tree as version x.y.z")
if(ROOMCARD_VERSION_FOR_TESTS)
    set(version ${ROOMCARD_VERSION_FOR_TESTS})
else()
    set(version ${PROJECT_VERSION})
endif()
if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "The program's version must be x.y.z in numbers, not \"${version}\"")
endif()
set(ROOMCARD_VERSION ${version})
set(ROOMCARD_VERSION_MAJOR ${CMAKE_MATCH_1})
set(ROOMCARD_VERSION_MINOR ${CMAKE_MATCH_2})
set(ROOMCARD_VERSION_PATCH ${CMAKE_MATCH_3})

# A git checkout is one whose work tree is this source tree: a copy unpacked inside some other
# repository takes no commit of that repository.
set(git_for_version "")
find_package(Git QUIET)
if(GIT_EXECUTABLE)
    execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --show-toplevel
                    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
                    RESULT_VARIABLE git_failed OUTPUT_VARIABLE git_top
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT git_failed)
        file(REAL_PATH "${git_top}" git_top)
        file(REAL_PATH "${PROJECT_SOURCE_DIR}" source_top)
        if(git_top STREQUAL source_top)
            set(git_for_version ${GIT_EXECUTABLE})
        endif()
    endif()
endif()

set(version_dir ${PROJECT_BINARY_DIR}/program_version)
set(ROOMCARD_VERSION_HEADER ${version_dir}/program_version_text.h)
set(ROOMCARD_VERSION_NSH ${version_dir}/program_version_text.nsh)
set(ROOMCARD_VERSION_CPACK ${version_dir}/program_version_cpack.cmake)
set(write_version ${CMAKE_COMMAND} -DVERSION=${ROOMCARD_VERSION} "-DGIT=${git_for_version}"
    -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DOUTPUT_DIR=${version_dir}
    -P ${CMAKE_CURRENT_LIST_DIR}/write_program_version.cmake)
# Written once now, so that the files exist for everything configured after this.
execute_process(COMMAND ${write_version} COMMAND_ERROR_IS_FATAL ANY)
if(git_for_version)
    add_custom_target(roomcard_program_version
        COMMAND ${write_version}
        BYPRODUCTS ${ROOMCARD_VERSION_HEADER} ${ROOMCARD_VERSION_NSH} ${ROOMCARD_VERSION_CPACK}
        COMMENT "Reading the commit for the program's version"
        VERBATIM)
    message(STATUS "Program version ${ROOMCARD_VERSION} with the commit of the git checkout")
else()
    add_custom_target(roomcard_program_version)
    message(STATUS "Program version ${ROOMCARD_VERSION} (no git checkout: no commit in it)")
endif()
