# Cross-build for 64-bit Windows with Debian's mingw-w64 (the posix thread model, for std::thread).
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ROOMCARD_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ROOMCARD_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ROOMCARD_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ROOMCARD_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ROOMCARD_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Everything static: the program and its tests need no DLL beyond Windows' own, so they run on
# a bare Windows and under a fresh wine prefix.
# Stripped: the installer carries no debugging symbols (the objects keep them).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -s")

# Test programs run through wine; the wrapper uses the prefix that the caller set up.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh)
