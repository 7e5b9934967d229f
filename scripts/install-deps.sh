#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tool and the tests need, when missing.
# Usage: scripts/install-deps.sh [--windows]   (--windows adds MinGW-w64 and Wine)
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev libcli11-dev nlohmann-json3-dev
  lib2geom-dev libboost-dev libpugixml-dev adwaita-icon-theme
  clang libclang-rt-14-dev
  g++-mingw-w64-i686 mingw-w64-tools
)

want_windows=0
for arg in "$@"; do
  case "$arg" in
    --windows) want_windows=1 ;;
    *) echo "install-deps.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq "${missing[@]}"
fi

if [ "$want_windows" -eq 1 ] && [ -x "$(dirname "$0")/install-wine.sh" ]; then
  "$(dirname "$0")/install-wine.sh"
fi
