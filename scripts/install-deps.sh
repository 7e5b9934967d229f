#!/usr/bin/env bash
# Installs the Debian 12 packages that the build, the tool and the tests need, when missing.
# Usage: scripts/install-deps.sh [--demo] [--windows]
#   --demo: only what scripts/demo.sh needs; --windows adds Wine (install-wine.sh)
set -euo pipefail

# Every program that the build, the packaging and the tests run is named here, so that a
# minimal Debian 12 (debootstrap --variant=minbase) needs nothing installed by hand; Wine and
# the Japanese locale come from install-wine.sh. Two groups: what scripts/demo.sh needs to
# build the library and the tool (tests off) and what scripts/install.sh needs to install or
# package them, and what the tests, the benchmarks, the fuzz targets and the Windows build
# add to it.
demo_packages=(
  # the build
  build-essential cmake ninja-build pkg-config
  # the libraries of the library and the tool
  libcairo2-dev libcli11-dev nlohmann-json3-dev
  # fontconfig, which the contact sheet's names go through (also a dependency of Cairo's)
  libfontconfig-dev
  # SVG: pugixml, lib2geom (with the Boost headers it includes); the studio's HTTP server,
  # built into the tool, is Boost.Beast of the same Boost headers
  libpugixml-dev lib2geom-dev libboost-dev
  # the tool's manual page, made from its help texts at build time (the package holds it)
  help2man
  # the Debian package that the README makes after the demo: CPack's DEB generator runs
  # dpkg-shlibdeps (dpkg-dev) and `file`
  dpkg-dev file
)
test_packages=(
  git
  # the test and benchmark frameworks
  libgtest-dev libgmock-dev libbenchmark-dev
  # the fuzz targets: clang with libFuzzer and the sanitizer runtimes
  clang libclang-rt-14-dev
  # the 32-bit Windows build (with its objdump, which the DLL tests read)
  g++-mingw-w64-i686 mingw-w64-tools
  # the Windows tool (scripts/windows-deps.sh): the -posix compilers of both architectures
  # (threads) and zlib for MinGW; apt-get source unpacks with dpkg-dev's dpkg-source (below)
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
  gcc-mingw-w64-x86-64-posix libz-mingw-w64-dev
  # the Debian package: CPack's DEB generator runs dpkg-shlibdeps and `file`, the package
  # test readelf, nm and ldd; the opt-in bare-Debian test makes its root with debootstrap
  dpkg-dev file binutils debootstrap
  # the tool's manual page, made from its help texts at build time (the package holds it)
  help2man
  # the benchmark report (scripts/bench.sh) and the trace model (tests/model)
  python3
  # the icon theme whose icons the SVG tests draw
  adwaita-icon-theme
  # the studio's tests (driven through a browser; curl fetches its page from the unpacked
  # package) and its benchmark's HTTP client (cpp-httplib)
  chromium chromium-driver python3-selenium curl libcpp-httplib-dev
  # the load beside the suite that shows whether it passes on a loaded machine
  # (DEVELOPERS.md, "Tests")
  stress-ng
)

want_windows=0
want_tests=1
for arg in "$@"; do
  case "$arg" in
    --windows) want_windows=1 ;;
    --demo) want_tests=0 ;;
    *) echo "install-deps.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done

packages=("${demo_packages[@]}")
if [ "$want_tests" -eq 1 ]; then packages+=("${test_packages[@]}"); fi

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
