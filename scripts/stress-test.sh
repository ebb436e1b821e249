#!/usr/bin/env bash
# Runs the whole ctest suite while busy loops keep every core loaded (three per core), as on a
# shared CI machine. The loops are started here and ended here, whatever the outcome.
#
#   scripts/stress-test.sh [build dir] [loops per core]
set -euo pipefail

build_dir=${1:-build}
per_core=${2:-3}
cores=$(nproc)
loops=$((cores * per_core))

pids=()
stop_load() {
    for pid in "${pids[@]}"; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in "${pids[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
}
trap stop_load EXIT INT TERM

for _ in $(seq "$loops"); do
    bash -c 'while :; do :; done' &
    pids+=("$!")
done
echo "stress-test: $loops busy loops on $cores cores"

cd "$build_dir"
ctest --output-on-failure -j "$cores" --timeout 600
