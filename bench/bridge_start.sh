# The start-up the bench scripts share; sourced, not run:
#
#   source "$(dirname "$0")/../bridge_start.sh"
#   bench_work_folder                              # $work, XDG_CONFIG_HOME=$work/config
#   bench_start_bridge DIR LOG COMMAND [ARGS...]   # $bridge_pid
#   bench_wait_for_page URL
#
# Every process whose id the script adds to `pids` is ended, and $work removed, when the script
# exits, however it exits.

# A temporary folder for the run, with settings and a card journal of its own: the bridge never
# reads or writes the settings or the journal of the user who runs the bench.
bench_work_folder() {
    work=$(mktemp -d)
    pids=()
    trap bench_clean_up EXIT
    export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state
    mkdir -p "$XDG_CONFIG_HOME" "$XDG_STATE_HOME"
}

bench_clean_up() {
    for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}

# Starts COMMAND in the background in folder DIR, its output to the file LOG.
bench_start_bridge() {
    local dir=$1 log=$2
    shift 2
    mkdir -p "$dir"
    (cd "$dir" && exec "$@") >"$log" 2>&1 &
    bridge_pid=$!
    pids+=("$bridge_pid")
}

# Waits until URL answers, for 10 s at most; a bridge that never answers ends the script.
bench_wait_for_page() {
    for _ in $(seq 100); do
        curl -s -o /dev/null "$1" && return 0
        sleep 0.1
    done
    echo "no answer from $1 within 10 s" >&2
    return 1
}
