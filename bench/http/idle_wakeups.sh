#!/usr/bin/env bash
# Idle wake-ups of the bridge: with the encoder port closed and no traffic, how often do its
# threads wake? Counts the voluntary context switches of every thread (/proc/PID/task/*/status)
# over a quiet interval, headless and in window mode under Xvfb. Not part of ctest.
#
#   bench/http/idle_wakeups.sh [BINARY]      (default build/roomcard-bridge; goal < 1 per second)
#
# Listens on port 4444: run it in a network namespace of its own where the port may be taken,
#   unshare -n bash -c 'ip link set lo up; bench/http/idle_wakeups.sh'
set -euo pipefail
cd "$(dirname "$0")/../.."
scripts/install-deps.sh bench

BINARY=${1:-build/roomcard-bridge}
PORT=4444
SETTLE=${SETTLE:-3}
INTERVAL=${INTERVAL:-10}
[ -x "$BINARY" ] || { echo "no program $BINARY; build first" >&2; exit 1; }

source bench/bridge_start.sh
bench_work_folder

switches() {  # PID -> voluntary context switches of all its threads
    cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ {n += $2} END {print n + 0}'
}

listening() {  # true once something listens on $PORT; no connection is made, so none is served
    ss -Hltn "sport = :$PORT" | grep -q LISTEN
}

measure() {  # NAME PID
    local name=$1 pid=$2
    for _ in $(seq 100); do listening && break; sleep 0.1; done
    listening || { echo "$name: not listening" >&2; return 1; }
    sleep "$SETTLE"
    local before after threads
    before=$(switches "$pid")
    sleep "$INTERVAL"
    after=$(switches "$pid")
    threads=$(ls /proc/"$pid"/task | wc -l)
    awk -v n="$name" -v a="$after" -v b="$before" -v s="$INTERVAL" -v t="$threads" \
        'BEGIN {printf "%s: %d wake-ups in %d s over %d threads = %.2f per second (goal < 1)\n", n, a - b, s, t, (a - b) / s}'
}

bench_start_bridge . "$work/headless.log" "$BINARY" --headless
measure "headless" "$bridge_pid"
kill -TERM "$bridge_pid"; wait "$bridge_pid" || true

if command -v Xvfb >/dev/null; then
    exec 5>"$work/display"
    Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    DISPLAY=":$(head -n1 "$work/display")" bench_start_bridge . "$work/window.log" "$BINARY"
    measure "window mode (Xvfb)" "$bridge_pid"
else
    echo "window mode: Xvfb not installed, skipped"
fi
