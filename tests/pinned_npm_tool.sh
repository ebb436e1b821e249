# Sourced by the test scripts that run a tool pinned by a package.json and package-lock.json of
# their own. The tool is installed once per version of the lock file into a cache folder outside
# the work tree (npm ci, no global install), so that later runs need no network.
#
#   pinned_npm_tool FOLDER CACHE_ROOT BINARY   prints the installed tool's path

pinned_npm_tool() {
    local folder=$1 cache_root=$2 binary=$3
    local lock_hash cache staging
    lock_hash=$(sha256sum "$folder/package-lock.json" | cut -c1-16)
    cache=$cache_root/$lock_hash
    if [ ! -x "$cache/node_modules/.bin/$binary" ]; then
        mkdir -p "$(dirname "$cache")"
        # One install at a time (ctest may start two runs); it lands in a folder of its own that
        # is renamed into place whole, so that a broken-off install is never taken for a finished one.
        exec 9>"$cache.lock"
        flock 9
        if [ ! -x "$cache/node_modules/.bin/$binary" ]; then
            staging=$(mktemp -d "$cache.install.XXXXXX")
            cp "$folder/package.json" "$folder/package-lock.json" "$staging/"
            (cd "$staging" && npm ci --no-audit --no-fund --loglevel=error >/dev/null) || return 1
            rm -rf "$cache"
            mv "$staging" "$cache"
        fi
        exec 9>&-
    fi
    printf '%s\n' "$cache/node_modules/.bin/$binary"
}
