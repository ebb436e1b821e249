#!/usr/bin/env bash
# Runs the Windows build's tests under wine. One fresh prefix serves the whole run: making one
# costs 7-15 s, so it is booted once here and every test's wine process shares it and its
# server; it is removed at the end.
set -euo pipefail

build_dir=$(realpath "${1:-build-windows}")
jobs=${2:-2}
wine_dir=/usr/lib/wine

export WINEDEBUG=-all
export WINEARCH=win64
# No Mono or Gecko: nothing here uses .NET or the HTML engine, and their installers would ask.
export WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPREFIX
WINEPREFIX=$(mktemp -d /tmp/roomcard-wine.XXXXXX)
export WINELOADER=$wine_dir/wine64
export WINESERVER=$wine_dir/wineserver64

end_prefix() {
    "$WINESERVER" -k 2>/dev/null || true
    rm -rf "$WINEPREFIX"
}
trap end_prefix EXIT

# The server stays up between the tests' processes instead of restarting for each. It and the
# services that wineboot starts outlive their starters: no descriptor of this script may stay
# open in them, or whoever reads its output waits for them.
"$WINESERVER" -p </dev/null >/dev/null 2>&1
# Plain wineboot: the loader makes the new prefix itself, and "wineboot -i" on top of that starts
# a second services.exe. Two control managers then share the svcctl pipe, each with its own list
# of services, so a service installed through one is unknown to the other ("Could not get handle
# to service", "Service database locked").
"$WINELOADER" wineboot </dev/null >/dev/null 2>&1

# The upgrade's test installs over a running older build of this same tree.
"$(dirname "$0")/build-older-windows.sh" "$build_dir" "$jobs"

cd "$build_dir"
ctest --output-on-failure -j "$jobs" --timeout 300 "${@:3}"
