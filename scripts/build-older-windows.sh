#!/usr/bin/env bash
# Builds the Windows programs and installer of this tree once more as an older version, for the
# test of an upgrade over a running older build: BUILD_DIR/older/roomcard-bridge-setup.exe. The
# version is the tree's lowered by one step (1.1.0 -> 1.0.0), through ROOMCARD_VERSION_FOR_TESTS;
# the build folder stays, so a second run rebuilds only what changed.
set -euo pipefail

build_dir=$(realpath "${1:-build-windows}")
jobs=${2:-2}
root=$(cd "$(dirname "$0")/.." && pwd)
older=$build_dir/older

version=$(sed -n 's/^project(roomcard_bridge .*VERSION \([0-9]*\.[0-9]*\.[0-9]*\).*/\1/p' "$root/CMakeLists.txt")
IFS=. read -r major minor patch <<<"$version"
if ((patch > 0)); then
    lower=$major.$minor.$((patch - 1))
elif ((minor > 0)); then
    lower=$major.$((minor - 1)).0
else
    lower=$((major - 1)).0.0
fi

cmake --no-warn-unused-cli -S "$root" -B "$older/build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DROOMCARD_VERSION_FOR_TESTS="$lower" >/dev/null
cmake --build "$older/build" -j "$jobs" --target roomcard_installer >/dev/null
cp "$older/build/roomcard-bridge-setup.exe" "$older/roomcard-bridge-setup.exe"
echo "Older build $lower of the tree: $older/roomcard-bridge-setup.exe"
