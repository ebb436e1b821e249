#!/usr/bin/env bash
# Runs the pinned Prism as a validating proxy in front of a bridge: every answer that passes is
# checked against the OpenAPI document, and its violations are named in an `sl-violations`
# header. Prism is installed once per version of package-lock.json into a cache folder outside
# the work tree (npm ci, no global install), so that later runs need no network.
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

lock_hash=$(sha256sum "$here/package-lock.json" | cut -c1-16)
cache=${ROOMCARD_PROXY_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/roomcard-bridge/api-proxy}/$lock_hash
if [ ! -x "$cache/node_modules/.bin/prism" ]; then
    mkdir -p "$(dirname "$cache")"
    # One install at a time; it lands in a folder of its own that is renamed into place whole, so
    # that a broken-off install is never taken for a finished one.
    exec 9>"$cache.lock"
    flock 9
    if [ ! -x "$cache/node_modules/.bin/prism" ]; then
        staging=$(mktemp -d "$cache.install.XXXXXX")
        cp "$here/package.json" "$here/package-lock.json" "$staging/"
        (cd "$staging" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
        rm -rf "$cache"
        mv "$staging" "$cache"
    fi
    exec 9>&-
fi

# No CORS of Prism's own: the bridge's cross-origin lines and preflights are what is checked.
exec "$cache/node_modules/.bin/prism" proxy --host 127.0.0.1 --port "$port" --cors=false --errors=false \
    --verboseLevel=warn "$document" "$upstream"
