#!/usr/bin/env bash
# Runs each fuzz target for a bounded time, starting from its committed seed corpus; what the
# fuzzer finds on the way goes to a corpus folder in the build folder, not into the source tree.
# Usage: fuzz/run.sh BUILD_DIR SECONDS TARGET...
set -euo pipefail
build=$1
seconds=$2
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
out="$build/fuzz"
mkdir -p "$out/artifacts"
status=0
summary=()
for target in "$@"; do
    corpus="$out/corpus/$target"
    log="$out/$target.log"
    mkdir -p "$corpus"
    if "$out/$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$out/artifacts/$target-" "$corpus" "$root/fuzz/corpus/$target" >"$log" 2>&1; then
        result=ok
    else
        result=FAILED
        status=1
        tail -n 40 "$log"
    fi
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    summary+=("$(printf '%-24s %-7s %12s executions in %ss' "$target" "$result" "${runs:-?}" "$seconds")")
done
printf '%s\n' "${summary[@]}"
exit $status
