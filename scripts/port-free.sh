#!/usr/bin/env bash
# Says in one line, and fails, when something already listens on a TCP port of this machine.
#   scripts/port-free.sh PORT WHAT-NEEDS-IT
set -euo pipefail
port=$1
what=$2
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
    echo "Port $port is in use (a roomcard-bridge still running?); $what needs it: end that program first" >&2
    exit 1
fi
