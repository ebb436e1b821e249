#!/usr/bin/env bash
# Runs a Windows program under wine, in the prefix that scripts/test-windows.sh prepared.
set -euo pipefail
: "${WINEPREFIX:?WINEPREFIX names no prefix: run the Windows tests through make test-windows}"
export WINEDEBUG=${WINEDEBUG:--all}
exec "${WINELOADER:-/usr/lib/wine/wine64}" "$@"
