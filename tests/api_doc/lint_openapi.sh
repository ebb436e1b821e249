#!/usr/bin/env bash
# Lints the OpenAPI document with the pinned @redocly/cli, installed once per version of
# package-lock.json (pinned_npm_tool.sh).
#   tests/api_doc/lint_openapi.sh [DOCUMENT]
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
document=${1:-$here/../../docs/openapi.json}

if ! command -v npm >/dev/null; then
    echo "lint_openapi.sh: npm (Node.js 18.17 or later) is needed to lint the OpenAPI document" >&2
    exit 1
fi

# shellcheck source=../pinned_npm_tool.sh
source "$here/../pinned_npm_tool.sh"
redocly=$(pinned_npm_tool "$here" "${ROOMCARD_LINT_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/roomcard-bridge/api-doc-lint}" redocly)

export REDOCLY_TELEMETRY=off REDOCLY_SUPPRESS_UPDATE_NOTICE=true
exec "$redocly" lint --config "$here/redocly.yaml" --format=stylish "$document"
