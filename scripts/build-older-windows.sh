#!/usr/bin/env bash
# Builds the Windows programs and installer of this tree once more as an older version, for the
# test of an upgrade over a running older build: BUILD_DIR/older/roomcard-bridge-setup.exe. The
# tree is copied to BUILD_DIR/older/source with its file times, so that a second run recompiles
# only what changed; the copy's version is the tree's lowered by one step (1.1.0 -> 1.0.0).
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

mkdir -p "$older/source"
# No build folder, no git metadata: the copy builds the plain version.
tar -C "$root" --exclude=./.git --exclude='./build*' --exclude="./${build_dir#"$root"/}" \
    --exclude=./CMakeLists.txt -cf - . | tar -C "$older/source" -xf -
# Rewritten only when it changes, so that an unchanged tree configures nothing again.
sed "s/^\(project(roomcard_bridge .*VERSION \)$version/\1$lower/" "$root/CMakeLists.txt" >"$older/CMakeLists.txt.new"
if cmp -s "$older/CMakeLists.txt.new" "$older/source/CMakeLists.txt"; then
    rm "$older/CMakeLists.txt.new"
else
    mv "$older/CMakeLists.txt.new" "$older/source/CMakeLists.txt"
fi

cmake -S "$older/source" -B "$older/build" -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$older/build" -j "$jobs" --target roomcard_installer >/dev/null
cp "$older/build/roomcard-bridge-setup.exe" "$older/roomcard-bridge-setup.exe"
echo "Older build $lower of the tree: $older/roomcard-bridge-setup.exe"
