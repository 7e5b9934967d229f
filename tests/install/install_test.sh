#!/usr/bin/env bash
# Installs the build into a temporary prefix, then builds the C host program of host/ against
# the installed library twice, through the CMake package and through pkg-config, and runs
# both; runs the installed tool on a scene and compares its trace with the built tool's.
#
# install_test.sh CMAKE BUILD_DIR THIS_DIR LIBDIR BINDIR SONAME CC "CFLAGS" "HOST_ARGS" [TOOL]
set -euo pipefail

cmake=$1 build=$2 here=$3 libdir=$4 bindir=$5 soname=$6 cc=$7 cflags=$8 host_args=$9
tool=${10:-}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
fail() { echo "install_test: $*" >&2; exit 1; }

"$cmake" --install "$build" --prefix "$prefix" >"$tmp/install.log" ||
  { cat "$tmp/install.log" >&2; fail "cmake --install failed"; }

# What a host needs is in place; the library is found by its SONAME.
for f in "$libdir/$soname" "$libdir/libfiligra.so" include/filigra/filigra.h \
         "$libdir/cmake/Filigra/FiligraConfig.cmake" \
         "$libdir/cmake/Filigra/FiligraConfigVersion.cmake" "$libdir/pkgconfig/filigra.pc"; do
  [ -e "$prefix/$f" ] || fail "missing after install: $f"
done
readelf -d "$prefix/$libdir/libfiligra.so" | grep -q "Library soname: \[$soname\]" ||
  fail "libfiligra.so does not carry the SONAME $soname"

# The library exports the host's four functions and nothing else.
exports=$(nm -D --defined-only "$prefix/$libdir/$soname" | awk '{ print $NF }' | sort | tr '\n' ' ')
[ "$exports" = "FiligraSetDrawingSink FiligraSetQuestionHandler HatchingDraw KazariSenDraw " ] ||
  fail "libfiligra exports: $exports"

# 1. Through find_package(Filigra): only the installed package may be found.
"$cmake" -S "$here/host" -B "$tmp/host-cmake" -G Ninja -DCMAKE_C_COMPILER="$cc" \
  -DCMAKE_C_FLAGS="$cflags" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Debug \
  >"$tmp/host-cmake.log" 2>&1 || { cat "$tmp/host-cmake.log" >&2; fail "host configure failed"; }
grep -qx "Filigra_DIR:PATH=$prefix/$libdir/cmake/Filigra" "$tmp/host-cmake/CMakeCache.txt" ||
  fail "find_package(Filigra) did not find the installed package"
"$cmake" --build "$tmp/host-cmake" >"$tmp/host-build.log" 2>&1 ||
  { cat "$tmp/host-build.log" >&2; fail "host build (find_package) failed"; }
# shellcheck disable=SC2086
"$tmp/host-cmake/filigra_host" $host_args || fail "host built with find_package failed"

# 2. Through pkg-config, searching the installed prefix alone.
export PKG_CONFIG_LIBDIR="$prefix/$libdir/pkgconfig"
pkg-config --exists filigra || fail "pkg-config does not find filigra"
# shellcheck disable=SC2046,SC2086
"$cc" -std=c99 $cflags -o "$tmp/host-pc" "$here/host/host.c" $(pkg-config --cflags --libs filigra) ||
  fail "host build (pkg-config) failed"
# shellcheck disable=SC2086
LD_LIBRARY_PATH="$(pkg-config --variable=libdir filigra)" "$tmp/host-pc" $host_args ||
  fail "host built with pkg-config failed"

# 3. The installed tool runs from the prefix and traces as the built one does.
if [ -n "$tool" ]; then
  installed_tool="$prefix/$bindir/$(basename "$tool")"
  [ -x "$installed_tool" ] || fail "missing after install: $bindir/$(basename "$tool")"
  scene="$here/data/hatch-and-line.json"
  # The scene's decorative line names a missing definition on purpose: it is drawn in red and
  # the trace exits with 1.
  rc=0
  "$installed_tool" trace "$scene" >"$tmp/installed.trace" 2>/dev/null || rc=$?
  [ "$rc" -eq 1 ] || fail "installed tool: trace exits $rc, not 1"
  rc=0
  "$tool" trace "$scene" >"$tmp/built.trace" 2>/dev/null || rc=$?
  [ "$rc" -eq 1 ] || fail "built tool: trace exits $rc, not 1"
  grep -qx "return HatchingDraw 1" "$tmp/installed.trace" ||
    fail "installed tool: no successful HatchingDraw in the trace"
  cmp -s "$tmp/installed.trace" "$tmp/built.trace" ||
    { diff "$tmp/built.trace" "$tmp/installed.trace" >&2; fail "installed tool traces differently"; }
fi
echo "install_test: ok"
