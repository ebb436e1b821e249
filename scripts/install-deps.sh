#!/usr/bin/env bash
# Installs the Debian packages the project needs; silent and quick when all are present.
set -euo pipefail

packages=(
    g++ cmake make pkg-config
    qt6-base-dev libasio-dev libgtest-dev libgmock-dev libbenchmark-dev
    xvfb xauth trayer xdotool x11-utils fonts-wqy-microhei
    curl python3
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
as_root=()
if [ "$(id -u)" -ne 0 ]; then
    as_root=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${as_root[@]}" apt-get update -qq
"${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
