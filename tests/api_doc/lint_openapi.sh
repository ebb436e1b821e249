#!/usr/bin/env bash
# Lints the OpenAPI document with the pinned @redocly/cli. The linter is installed once per
# version of package-lock.json into a cache folder outside the work tree (npm ci, no global
# install), so that later runs need no network.
#   tests/api_doc/lint_openapi.sh [DOCUMENT]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
document=${1:-$here/../../docs/openapi.json}

if ! command -v npm >/dev/null; then
    echo "lint_openapi.sh: npm (Node.js 18.17 or later) is needed to lint the OpenAPI document" >&2
    exit 1
fi

lock_hash=$(sha256sum "$here/package-lock.json" | cut -c1-16)
cache=${ROOMCARD_LINT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/roomcard-bridge/api-doc-lint}/$lock_hash
if [ ! -x "$cache/node_modules/.bin/redocly" ]; then
    mkdir -p "$(dirname "$cache")"
    # One install at a time (ctest may start two lints); it lands in a folder of its own that is
    # renamed into place whole, so that a broken-off install is never taken for a finished one.
    exec 9>"$cache.lock"
    flock 9
    if [ ! -x "$cache/node_modules/.bin/redocly" ]; then
        staging=$(mktemp -d "$cache.install.XXXXXX")
        cp "$here/package.json" "$here/package-lock.json" "$staging/"
        (cd "$staging" && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
        rm -rf "$cache"
        mv "$staging" "$cache"
    fi
    exec 9>&-
fi

export REDOCLY_TELEMETRY=off REDOCLY_SUPPRESS_UPDATE_NOTICE=true
exec "$cache/node_modules/.bin/redocly" lint --config "$here/redocly.yaml" --format=stylish "$document"
