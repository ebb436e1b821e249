#!/usr/bin/env bash
# Installs the Debian packages the project needs; silent and quick when all are present.
#   scripts/install-deps.sh run    what building and running the two programs needs (make run)
#   scripts/install-deps.sh test   that and what the tests need (make test; the default), and
#                                  the Windows build's SQLite sources (fetch-sqlite-sources.sh)
#   scripts/install-deps.sh bench  what building and the benchmarks in bench/ need
# A new need goes into the package set of the mode that needs it.
set -euo pipefail

mode=${1:-test}

# Building and running roomcard-bridge and encoder-sim.
run_packages=(
    g++ cmake make pkg-config
    qt6-base-dev libasio-dev
    # Password hashing of the access settings (argon2id).
    libsodium-dev
    # JSON of the API (header-only; the Windows build uses the same headers).
    nlohmann-json3-dev
    # The card journal's database (the Windows build compiles SQLite's own sources).
    libsqlite3-dev
)

# The tests on top: GoogleTest, an X server with a tray and a mouse robot for the window tests,
# Chinese glyphs for the screenshot, curl and Python for the end-to-end tests, the locales the
# test page's timestamp is tested with, and dpkg-dev for the package built by `make package`.
test_packages=(
    libgtest-dev libgmock-dev libbenchmark-dev libx11-dev
    xvfb xauth trayer xdotool x11-utils fonts-wqy-microhei
    curl python3 locales dpkg-dev
    # The OpenAPI checker of the API tests, and the real browser of the browser tests.
    python3-jsonschema chromium chromium-driver
    # The fuzz targets (make fuzz): clang with its sanitizer and libFuzzer runtimes.
    clang libclang-rt-14-dev
    # The window's tests under a window manager, and its session manager protocol.
    openbox libsm-dev
    # The Windows build (make windows, make test-windows): cross compiler (posix threads, for
    # std::thread), wine for its tests, NSIS for its installer.
    g++-mingw-w64-x86-64-posix wine64 nsis
)
# Packages taken without their recommended companions: Prometheus' promtool checks a scrape of the
# metrics and the documented alert rules; its recommends would bring exporters and a web console.
test_packages_alone=(
    prometheus
)
# npm fetches the Windows build's SQLite sources. A Node.js from outside Debian brings its own npm
# and conflicts with Debian's package, so that package is asked for only where no npm is on PATH.
if ! command -v npm >/dev/null; then
    test_packages+=(npm)
fi

# The benchmarks: a load generator, nginx to measure the listener against, and an X server for
# window mode's idle wake-ups.
bench_packages=(
    wrk nginx-light xvfb
)

# Locales the test page's timestamp is tested with; generated in test mode when absent.
test_locales=(zh_TW en_US de_DE)

packages_alone=()
case "$mode" in
    run)
        packages=("${run_packages[@]}")
        locales_needed=()
        # Only what is asked for: a first `make run` stays small.
        install_options=(--no-install-recommends)
        fetch_sqlite_sources=no
        ;;
    test)
        packages=("${run_packages[@]}" "${test_packages[@]}")
        packages_alone=("${test_packages_alone[@]}")
        locales_needed=("${test_locales[@]}")
        # With their recommended companions, as on the machines the tests were tried on.
        install_options=()
        fetch_sqlite_sources=yes
        ;;
    bench)
        packages=("${run_packages[@]}" "${bench_packages[@]}")
        locales_needed=()
        install_options=(--no-install-recommends)
        fetch_sqlite_sources=no
        ;;
    *)
        echo "usage: $0 [run|test|bench]" >&2
        exit 2
        ;;
esac

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi

ensure_locales() {
    [ ${#locales_needed[@]} -eq 0 ] && return 0
    local have
    have=$(locale -a 2>/dev/null | tr 'A-Z' 'a-z')
    for l in "${locales_needed[@]}"; do
        if ! grep -qx "$(echo "$l" | tr 'A-Z' 'a-z').utf8" <<<"$have"; then
            "${as_root[@]}" localedef -i "$l" -f UTF-8 "$l.UTF-8" >/dev/null 2>&1 || true
        fi
    done
}

# The packages of the list named $1 that are not installed yet.
missing_of() {
    local -n list=$1
    missing=()
    for p in "${list[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$p")
        fi
    done
}

updated=no
install_missing() {
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    if [ "$updated" = no ]; then
        "${as_root[@]}" apt-get update -qq
        updated=yes
    fi
    "${as_root[@]}" apt-get install -y -qq "$@" "${missing[@]}" >/dev/null
}

missing_of packages
install_missing "${install_options[@]}"
missing_of packages_alone
install_missing --no-install-recommends
ensure_locales
if [ "$fetch_sqlite_sources" = yes ]; then
    "$(dirname "$0")/fetch-sqlite-sources.sh"
fi
