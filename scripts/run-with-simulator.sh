#!/usr/bin/env bash
# Starts the encoder simulator on COM2 and the bridge wired to it (window when a display
# exists, headless otherwise). Settings and the simulator's port link live in their own
# config folder, so a demo run never touches the operator's real settings.
set -euo pipefail

build_dir=${1:-build}
bridge=$(realpath "$build_dir/roomcard-bridge")
scripts_dir=$(dirname "$(realpath "$0")")

# One demo at a time: a second one would find port 4444 taken and fight over the COM2 link.
exec 9>"$build_dir/.run.lock"
if ! flock -n 9; then
    echo "make run is already running from $build_dir; end it (Ctrl+C in its terminal) first." >&2
    exit 1
fi
"$scripts_dir/port-free.sh" 4444 "make run"
export XDG_CONFIG_HOME=${RUN_CONFIG_HOME:-$PWD/$build_dir/run-config}
ports_dir="$XDG_CONFIG_HOME/roomcard-bridge/ports"
mkdir -p "$ports_dir"

"$build_dir/encoder-sim" --ports-dir "$ports_dir" --com 2 &
sim_pid=$!
trap 'kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true' EXIT

for _ in $(seq 50); do
    [ -e "$ports_dir/COM2" ] && break
    sleep 0.1
done
if [ ! -e "$ports_dir/COM2" ]; then
    echo "The encoder simulator did not come up." >&2
    exit 1
fi

cat <<MSG
The encoder simulator answers on COM2 ($ports_dir/COM2).
Write a card from another terminal:
  curl 'http://127.0.0.1:4444/ROOMCARD?ci=0000000001&co=0000000002&roomno=0101&beep=1'
Read one:
  curl 'http://127.0.0.1:4444/ROOMCARD?ci=0000000001&co=0000000002&roomno=0101'
MSG

mode=()
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display: running headless (Ctrl+C ends it)."
    mode=(--headless)
fi
# The working directory receives APRO.LOG, the traffic log of the first port cycle.
cd "$XDG_CONFIG_HOME"
"$bridge" "${mode[@]}"
