#!/usr/bin/env bash
# Measures the HTTP listener on loopback; not part of ctest.
#
#   bench/http/run.sh [BINARY [ARGS...]]
#
# BINARY defaults to the real program, build/roomcard-bridge --headless (its standard output goes
# to a file, as a service's would); build/bench/http/listener_bench (the listener alone) works too.
# Both must listen on 127.0.0.1 or 0.0.0.0 port $PORT (4444 unless set). Run as root, the script
# measures in a network namespace of its own, so that nothing else on the machine shares the port.
#
# 1. /index.html, a new connection per request (wrk -H 'Connection: close'), against nginx serving
#    a static file of the same size on loopback in the same run (goal: at least 0.9 x nginx).
#    NGINX_LOG=buffered has nginx log each request too, as the listener does, into a file through
#    a 64 KB buffer; NGINX_LOG=off (the default) has it log nothing.
# 2. 10,000 idle connections held open: growth of the listener's resident memory (goal: < 50 MB)
#    and the p99 latency of /index.html meanwhile (goal: < 10 ms).
set -euo pipefail
self=$(realpath "$0")
cd "$(dirname "$0")/../.."

PORT=${PORT:-4444}
NGINX_PORT=${NGINX_PORT:-18080}
DURATION=${DURATION:-10s}
CONNECTIONS=${CONNECTIONS:-32}
IDLE=${IDLE:-10000}
ROUNDS=${ROUNDS:-3}
# Both servers run on one CPU and wrk on the others, so that the bridge's several threads do not
# simply take a larger share of a busy machine than nginx's one worker. PIN=0 turns this off.
PIN=${PIN:-1}
cpus=$(nproc)
server_cpu=$((cpus - 1))
if [ "$PIN" = 1 ] && [ "$cpus" -gt 1 ]; then
    on_server_cpu=(taskset -c "$server_cpu")
    on_client_cpus=(taskset -c "0-$((cpus - 2))")
else
    on_server_cpu=()
    on_client_cpus=()
fi

if [ $# -gt 0 ]; then
    command=("$@")
else
    command=(build/roomcard-bridge --headless)
fi
[ -x "${command[0]}" ] || { echo "no program ${command[0]}; build first (cmake --build build)" >&2; exit 1; }

scripts/install-deps.sh bench

# Measured on a loopback of its own, once the packages are in.
if [ "${ROOMCARD_BENCH_NETNS:-}" != 1 ] && [ "$(id -u)" = 0 ] && command -v unshare >/dev/null; then
    exec unshare -n env ROOMCARD_BENCH_NETNS=1 bash -c 'ip link set lo up && exec "$0" "$@"' "$self" "$@"
fi

source bench/bridge_start.sh
bench_work_folder

ulimit -n "$(ulimit -Hn)"

# The listener.
bench_start_bridge . "$work/listener.log" "${on_server_cpu[@]}" "${command[@]}"
listener=$bridge_pid
bench_wait_for_page "http://127.0.0.1:$PORT/index.html"
body_size=$(curl -s "http://127.0.0.1:$PORT/index.html" | wc -c)

# nginx with one worker, as the listener has one io thread, serving a file of the same size.
mkdir -p "$work/www"
head -c "$body_size" /dev/zero | tr '\0' 'x' >"$work/www/index.html"
workers=${NGINX_WORKERS:-1}
case "${NGINX_LOG:-off}" in
    off) nginx_access_log="access_log off;" ;;
    buffered) nginx_access_log="access_log $work/nginx-access.log combined buffer=64k flush=1s;" ;;
    *) echo "NGINX_LOG is off or buffered" >&2; exit 1 ;;
esac
cat >"$work/nginx.conf" <<CONF
worker_processes $workers;
daemon off;
pid $work/nginx.pid;
error_log $work/nginx-error.log;
events { worker_connections 4096; }
http {
    $nginx_access_log
    server {
        listen 127.0.0.1:$NGINX_PORT;
        root $work/www;
    }
}
CONF
"${on_server_cpu[@]}" nginx -c "$work/nginx.conf" -p "$work" &
nginx_master=$!
pids+=("$nginx_master")
for _ in $(seq 50); do
    curl -s -o /dev/null "http://127.0.0.1:$NGINX_PORT/index.html" && break
    sleep 0.1
done

nginx_pids() { echo "$nginx_master" $(pgrep -P "$nginx_master"); }
cpu_ticks() {  # PIDS -> user and system clock ticks of these processes, all threads
    for pid in "$@"; do sed 's/.*) //' "/proc/$pid/stat"; done | awk '{n += $12 + $13} END {print n + 0}'
}
rate() {  # URL PIDS... -> "requests per second" "requests per CPU second of PIDS"
    local url=$1 before after requests
    shift
    before=$(cpu_ticks "$@")
    requests=$("${on_client_cpus[@]}" wrk -t1 -c"$CONNECTIONS" -d"$DURATION" -H 'Connection: close' "$url" |
        awk '/requests in/ {print $1}')
    after=$(cpu_ticks "$@")
    awk -v r="$requests" -v d="${DURATION%s}" -v t=$((after - before)) -v hz="$(getconf CLK_TCK)" \
        'BEGIN {printf "%.0f %.0f\n", r / d, (t > 0 ? r / (t / hz) : 0)}'
}
rss_kb() { awk '/VmRSS/ {print $2}' "/proc/$listener/status"; }

echo "== /index.html, new connection per request: wrk -t1 -c$CONNECTIONS -d$DURATION, body $body_size bytes"
placement="any CPU"
[ ${#on_server_cpu[@]} -gt 0 ] && placement="CPU $server_cpu, wrk on the others"
echo "program: ${command[*]}; servers on $placement; nginx access log ${NGINX_LOG:-off}; load average $(cut -d' ' -f1-3 /proc/loadavg)"
# The two servers take turns, so that load from elsewhere on the machine falls on both alike.
# Requests per CPU second are the servers' own cost per request, which a busy machine disturbs
# less than requests per second.
listener_rates=()
nginx_rates=()
listener_per_cpu=()
nginx_per_cpu=()
for round in $(seq "$ROUNDS"); do
    read -r r c < <(rate "http://127.0.0.1:$PORT/index.html" "$listener")
    listener_rates+=("$r")
    listener_per_cpu+=("$c")
    read -r r c < <(rate "http://127.0.0.1:$NGINX_PORT/index.html" $(nginx_pids))
    nginx_rates+=("$r")
    nginx_per_cpu+=("$c")
    echo "round $round: listener ${listener_rates[-1]} req/s (${listener_per_cpu[-1]} per CPU s)," \
         "nginx ${nginx_rates[-1]} req/s (${nginx_per_cpu[-1]} per CPU s)"
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
listener_rate=$(median "${listener_rates[@]}")
nginx_rate=$(median "${nginx_rates[@]}")
ratio=$(awk -v a="$listener_rate" -v b="$nginx_rate" 'BEGIN {printf "%.2f", a / b}')
echo "median listener: $listener_rate req/s"
echo "median nginx ($workers worker): $nginx_rate req/s"
echo "ratio: $ratio (goal >= 0.90)"
cpu_ratio=$(awk -v a="$(median "${listener_per_cpu[@]}")" -v b="$(median "${nginx_per_cpu[@]}")" \
    'BEGIN {printf "%.2f", (b > 0 ? a / b : 0)}')
echo "requests per CPU second, median: listener $(median "${listener_per_cpu[@]}"), nginx $(median "${nginx_per_cpu[@]}"), ratio $cpu_ratio"
# Each round's two runs follow each other within seconds, so the ratio within a round is the
# least disturbed by a machine whose speed drifts from minute to minute.
round_ratios=()
for i in "${!listener_per_cpu[@]}"; do
    round_ratios+=("$(awk -v a="${listener_per_cpu[$i]}" -v b="${nginx_per_cpu[$i]}" 'BEGIN {printf "%.3f", (b > 0 ? a / b : 0)}')")
done
echo "requests per CPU second, ratio within each round: ${round_ratios[*]}; median $(median "${round_ratios[@]}")"

echo "== $IDLE idle connections"
sleep 2  # let the connections of the rate runs leave the listener
rss_before=$(rss_kb)
mkfifo "$work/hold"
python3 bench/http/hold_idle.py "$IDLE" "$PORT" <"$work/hold" &
holder=$!
pids+=("$holder")
exec 3>"$work/hold"
# Wait for the holder's report that all connections are open.
for _ in $(seq 600); do
    [ "$(ls /proc/$listener/fd | wc -l)" -ge "$IDLE" ] && break
    sleep 0.5
done
sleep 1
rss_held=$(rss_kb)
growth_mb=$(awk -v a="$rss_held" -v b="$rss_before" 'BEGIN {printf "%.1f", (a - b) / 1024}')
echo "listener descriptors: $(ls /proc/$listener/fd | wc -l)"
echo "resident memory: ${rss_before} kB before, ${rss_held} kB held, growth ${growth_mb} MB (goal < 50)"
latency=$(wrk -t1 -c4 -d"$DURATION" --latency -H 'Connection: close' "http://127.0.0.1:$PORT/index.html")
p99=$(awk '/^ +99%/ {print $2}' <<<"$latency")
held_rate=$(awk '/Requests\/sec/ {print $2}' <<<"$latency")
echo "/index.html while held: p99 $p99 (goal < 10ms), $held_rate req/s with 4 connections"
exec 3>&-
