#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tool and the tests need, when missing.
# Usage: scripts/install-deps.sh [--windows]   (--windows adds MinGW-w64 and Wine)
set -euo pipefail

# Every program that the build, the packaging and the tests run is named here, so that a
# minimal Debian 12 (debootstrap --variant=minbase) needs nothing installed by hand; Wine and
# the Japanese locale come from install-wine.sh.
packages=(
  # the build
  build-essential cmake ninja-build pkg-config git
  # the libraries, the test and benchmark frameworks
  libgtest-dev libgmock-dev libbenchmark-dev
  libcairo2-dev libcli11-dev nlohmann-json3-dev
  # lib2geom and Boost: the benchmarks' peer and SVG
  lib2geom-dev libboost-dev
  # the fuzz targets: clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
  # the 32-bit Windows build (with its objdump, which the DLL tests read)
  g++-mingw-w64-i686 mingw-w64-tools
  # the Debian package: CPack's DEB generator runs dpkg-shlibdeps and `file`, the package
  # test readelf, nm and ldd; the opt-in bare-Debian test makes its root with debootstrap
  dpkg-dev file binutils debootstrap
  # the benchmark report (scripts/bench.sh) and the trace model (tests/model)
  python3
  # SVG: pugixml, and the icon theme whose icons the SVG tests draw
  libpugixml-dev adwaita-icon-theme
  # the studio (its HTTP server is Boost.Beast of libboost-dev; it is driven through a
  # browser in its tests, cpp-httplib is the benchmark's client, curl fetches the page from
  # the unpacked package)
  libcpp-httplib-dev chromium chromium-driver python3-selenium curl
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
