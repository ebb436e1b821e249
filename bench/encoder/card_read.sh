#!/usr/bin/env bash
# Times card reads end to end over HTTP against the encoder simulator; not part of ctest.
#
#   bench/encoder/card_read.sh [COUNT]
#   JOURNAL_ON=tmpfs bench/encoder/card_read.sh [COUNT]
#
# A read waits 1000 ms for the encoder by design; the figure that matters is what the bridge
# adds on top: the median of the reads' times minus 1000 ms (goal: under 2 ms, not counting the
# journal's flush to the disk: JOURNAL_ON=tmpfs keeps the card journal in memory, where the flush
# costs nothing, and the difference between the two runs is the flush). Run as root, the script
# measures in a network namespace of its own, so that nothing else shares port 4444.
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$0")/../.."
COUNT=${1:-20}
[ -x build/roomcard-bridge ] && [ -x build/encoder-sim ] || {
    echo "build roomcard-bridge and encoder-sim first" >&2
    exit 1
}
if [ "${ROOMCARD_BENCH_NETNS:-}" != 1 ] && [ "$(id -u)" = 0 ] && command -v unshare >/dev/null; then
    exec unshare -n env ROOMCARD_BENCH_NETNS=1 bash -c 'ip link set lo up && exec "$0" "$@"' "$self" "$@"
fi

source bench/bridge_start.sh
bench_work_folder
if [ "${JOURNAL_ON:-disk}" = tmpfs ]; then
    XDG_STATE_HOME=$(mktemp -d -p /dev/shm)
    journal_folder=$XDG_STATE_HOME
    trap 'bench_clean_up; rm -rf "$journal_folder"' EXIT
fi
echo "card journal in $XDG_STATE_HOME ($(stat -f -c %T "$XDG_STATE_HOME"))"
ports_dir=$XDG_CONFIG_HOME/roomcard-bridge/ports
mkdir -p "$ports_dir"
build/encoder-sim --ports-dir "$ports_dir" --com 2 >"$work/sim.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -e "$ports_dir/COM2" ] && break; sleep 0.1; done
bench_start_bridge "$work/run" "$work/bridge.log" "$(realpath build/roomcard-bridge)" --headless
url='http://127.0.0.1:4444/ROOMCARD?ci=0000000001&co=0000000002&roomno=0101'
bench_wait_for_page http://127.0.0.1:4444/index.html

echo "processes on the machine: $(ls -d /proc/[0-9]* | wc -l); load average $(cut -d' ' -f1-3 /proc/loadavg)"
curl -s -o /dev/null "$url"  # the first read opens the port and writes its traffic log
times=()
for _ in $(seq "$COUNT"); do
    # The reply comes back through the pipe with the time after it: curl writing it to a file
    # made the reads look half a millisecond slower than they are (the file's truncation).
    answer=$(curl -s -w '\n%{time_total}' "$url")
    times+=("${answer##*$'\n'}")
    reply=${answer%$'\n'*}
done
echo "last reply: ${reply:0:200}"
# The client's own start and the HTTP round trip, which every request pays, card or not.
page_times=()
for _ in $(seq "$COUNT"); do
    page_times+=("$(curl -s -o /dev/null -w '%{time_total}' http://127.0.0.1:4444/index.html)")
done
printf '%s\n' "${page_times[@]}" | sort -g | awk -v n="$COUNT" '
    {v[NR] = $1 * 1000}
    END {printf "/index.html for comparison, end to end ms: median %.2f\n", (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2}'

printf '%s\n' "${times[@]}" | sort -g | awk -v n="$COUNT" '
    {v[NR] = $1 * 1000}
    END {
        m = (n % 2) ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        printf "reads: %d; end to end ms: min %.2f, median %.2f, max %.2f\n", n, v[1], m, v[n]
        printf "median overhead beyond the 1000 ms wait: %.2f ms (goal < 2)\n", m - 1000
    }'
