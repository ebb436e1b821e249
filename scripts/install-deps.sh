#!/usr/bin/env bash
# Installs the Debian packages the project needs; silent and quick when all are present.
set -euo pipefail

packages=(
    g++ cmake make pkg-config
    qt6-base-dev libx11-dev libasio-dev libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth trayer xdotool x11-utils fonts-wqy-microhei
    curl python3 locales
)
# The Windows build: cross compiler (posix threads, for std::thread), wine for its tests, NSIS
# for its installer.
packages+=(g++-mingw-w64-x86-64-posix wine64 nsis)

# Locales the test page's timestamp is tested with; generated below when absent.
locales_needed=(zh_TW en_US de_DE)

ensure_locales() {
    local have
    have=$(locale -a 2>/dev/null | tr 'A-Z' 'a-z')
    for l in "${locales_needed[@]}"; do
        if ! grep -qx "$(echo "$l" | tr 'A-Z' 'a-z').utf8" <<<"$have"; then
            "${as_root[@]}" localedef -i "$l" -f UTF-8 "$l.UTF-8" >/dev/null 2>&1 || true
        fi
    done
}

as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
if [ ${#missing[@]} -eq 0 ]; then
    ensure_locales
    exit 0
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq "${missing[@]}" >/dev/null
ensure_locales
