# GoogleTest for the Windows build: Debian ships its sources (package googletest), built here
# with the cross compiler, under the same target names find_package(GTest) gives.
set(ROOMCARD_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources for the cross build")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${ROOMCARD_GTEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
foreach(lib gtest gtest_main gmock gmock_main)
    if(NOT TARGET GTest::${lib})
        add_library(GTest::${lib} ALIAS ${lib})
    endif()
endforeach()

include(GoogleTest)

# Every process start under wine costs a good part of a second, so a test program runs as one
# test, all its cases in one process, instead of one process per case. The properties given
# (labels, locks, time-outs) go to that one test.
function(gtest_discover_tests target)
    cmake_parse_arguments(PARSE_ARGV 1 arg "" "DISCOVERY_TIMEOUT;DISCOVERY_MODE;TEST_PREFIX;TEST_SUFFIX"
                          "PROPERTIES;EXTRA_ARGS;TEST_LIST")
    add_test(NAME ${target} COMMAND ${target} --gtest_color=no ${arg_EXTRA_ARGS})
    if(arg_PROPERTIES)
        set_tests_properties(${target} PROPERTIES ${arg_PROPERTIES})
    endif()
endfunction()
