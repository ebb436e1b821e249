#!/usr/bin/env bash
# Runs the pinned Prism as a validating proxy in front of a bridge: every answer that passes is
# checked against the OpenAPI document, and its violations are named in an `sl-violations`
# header. Prism is installed once per version of package-lock.json (pinned_npm_tool.sh).
#   tests/e2e/validating_proxy/validating_proxy.sh PORT UPSTREAM [DOCUMENT]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
port=$1
upstream=$2
document=${3:-$here/../../../docs/openapi.json}

if ! command -v npm >/dev/null; then
    echo "validating_proxy.sh: npm (Node.js 18.17 or later) is needed for the validating proxy" >&2
    exit 1
fi

# shellcheck source=../../pinned_npm_tool.sh
source "$here/../../pinned_npm_tool.sh"
prism=$(pinned_npm_tool "$here" "${ROOMCARD_PROXY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/roomcard-bridge/api-proxy}" prism)

# No CORS of Prism's own: the bridge's cross-origin lines and preflights are what is checked.
exec "$prism" proxy --host 127.0.0.1 --port "$port" --cors=false --errors=false \
    --verboseLevel=warn "$document" "$upstream"
