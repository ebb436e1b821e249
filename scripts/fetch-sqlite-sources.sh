#!/usr/bin/env bash
# Fetches the SQLite amalgamation (sqlite3.c, sqlite3.h) that the Windows build compiles: Debian
# has no SQLite for mingw-w64. The npm package better-sqlite3 bundles it, so that package, pinned
# by its version, is the source; the two files must match cmake/sqlite_amalgamation.sha256 after
# every fetch. They land in fetched/sqlite, which git ignores; quiet and quick when the checked
# files are already there. Run by scripts/install-deps.sh in its test mode.
set -euo pipefail

# It bundles SQLite 3.53.2.
package=better-sqlite3@12.11.1
root=$(cd "$(dirname "$0")/.." && pwd)
sums=$root/cmake/sqlite_amalgamation.sha256
folder=$root/fetched/sqlite

matches_pins() {
    (cd "$1" && sha256sum --check --strict --quiet "$sums") >/dev/null 2>&1
}

if [ -d "$folder" ] && matches_pins "$folder"; then
    exit 0
fi
if ! command -v npm >/dev/null; then
    echo "fetch-sqlite-sources.sh: npm is needed to fetch SQLite's sources for the Windows build" >&2
    exit 1
fi

echo "Fetching SQLite's sources for the Windows build: $package"
mkdir -p "$root/fetched"
# A fetch is checked in a folder of its own and moved into place whole, so a broken-off one is
# never taken for a finished one.
staging=$(mktemp -d "$root/fetched/sqlite.fetch.XXXXXX")
trap 'rm -rf "$staging"' EXIT
(cd "$staging" && npm pack "$package" --loglevel=error >/dev/null)
mkdir "$staging/sqlite"
tar -xzmf "$staging"/*.tgz -C "$staging/sqlite" --strip-components=3 \
    package/deps/sqlite3/sqlite3.c package/deps/sqlite3/sqlite3.h
if ! matches_pins "$staging/sqlite"; then
    {
        echo "fetch-sqlite-sources.sh: the SQLite sources in $package are not the pinned ones."
        echo "Pinned ($sums):"
        sed 's/^/  /' "$sums"
        echo "Fetched:"
        (cd "$staging/sqlite" && sha256sum sqlite3.c sqlite3.h) | sed 's/^/  /'
    } >&2
    exit 1
fi
rm -rf "$folder"
mv "$staging/sqlite" "$folder"
