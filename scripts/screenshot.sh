#!/usr/bin/env bash
# Takes the README's screenshot of the main window: the real program on a virtual X server
# (Xvfb), with the demo encoder on COM2 and one card written, so the activity log shows traffic.
#   scripts/screenshot.sh [BUILD_DIR] [OUTPUT]    (default: build docs/window.png)
# Needs Xvfb, xdotool, curl and ImageMagick's `import`.
set -euo pipefail

build_dir=$(realpath "${1:-build}")
output=$(realpath -m "${2:-docs/window.png}")
for tool in Xvfb xdotool curl import; do
    command -v "$tool" >/dev/null || { echo "screenshot: $tool is missing" >&2; exit 1; }
done
"$(dirname "$(realpath "$0")")/port-free.sh" 4444 "the screenshot"

work=$(mktemp -d)
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb chooses a free display itself and names it on descriptor 3.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n1 "$work/display")"

export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
mkdir -p "$XDG_CONFIG_HOME/roomcard-bridge/ports" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
"$build_dir/encoder-sim" --ports-dir "$XDG_CONFIG_HOME/roomcard-bridge/ports" --com 2 >/dev/null &
pids+=($!)
for _ in $(seq 100); do [ -e "$XDG_CONFIG_HOME/roomcard-bridge/ports/COM2" ] && break; sleep 0.1; done

# Without a notification area the window stays on the screen.
(cd "$work" && exec "$build_dir/roomcard-bridge" 2>/dev/null) &
bridge=$!
pids+=("$bridge")
window=$(xdotool search --sync --onlyvisible --pid "$bridge" --name . | head -n1)
curl -s 'http://127.0.0.1:4444/ROOMCARD?ci=2405011200&co=2405021200&roomno=0101&beep=1' >/dev/null
curl -s 'http://127.0.0.1:4444/ROOMCARD?ci=2405011200&co=2405021200&roomno=0101' >/dev/null
sleep 0.5  # the log's last lines reach the screen on the next paint
mkdir -p "$(dirname "$output")"
import -window "$window" "$output"
echo "$output"
