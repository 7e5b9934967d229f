#!/usr/bin/env bash
# Builds the libraries of the Windows tool (filigra.exe) for one architecture from Debian's own
# packages, as static libraries, into a prefix named after everything that goes into it: the
# source package versions, the compiler, this script and its stand-ins. A prefix that exists is
# used as it is, so a second run costs nothing.
#
# Usage: scripts/windows-deps.sh i686|x86_64 [JOBS]
# Prints the prefix's path as its last line. The cache lives under
# FILIGRA_WINDOWS_DEPS_CACHE (default: build/windows-deps in the source tree).
#
# zlib is Debian's libz-mingw-w64-dev; GoogleTest is built from Debian's googletest sources (for
# the unit tests under Wine); pixman, libpng, Cairo (win32 surface and fonts, PNG, SVG,
# PDF; no FreeType, no fontconfig), pugixml, double-conversion, GSL and lib2geom are built from
# the source packages of Debian 12, fetched with apt-get source through a private deb-src list
# of the system's own mirror (nothing of the system's apt set-up is changed); Boost, nlohmann/json
# and CLI11 are the system's headers, linked into the prefix.
set -euo pipefail

arch=${1:-}
case "$arch" in
  i686|x86_64) ;;
  *) echo "usage: scripts/windows-deps.sh i686|x86_64 [JOBS]" >&2; exit 2 ;;
esac
jobs=${2:-$(nproc)}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
cache=${FILIGRA_WINDOWS_DEPS_CACHE:-$root/build/windows-deps}
triple=$arch-w64-mingw32

# The source packages, pinned to the versions of Debian 12 that the Linux build links, so that
# both tools compute with the same code.
sources=(
  cairo=1.16.0-7
  pixman=0.42.2-1
  libpng1.6=1.6.39-2+deb12u6
  pugixml=1.13-0.2
  double-conversion=3.2.1-1
  gsl=2.7.1+dfsg-5+deb12u1
  lib2geom=1.2.2-3
)

# The -posix compilers: the tool's threads and mutexes need the POSIX thread model.
cc=$triple-gcc-posix
cxx=$triple-g++-posix
for tool in "$cc" "$cxx" "$triple-ar" "$triple-ranlib"; do
  command -v "$tool" >/dev/null || {
    echo "windows-deps.sh: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }
done
[ -f "/usr/$triple/lib/libz.a" ] || {
  echo "windows-deps.sh: /usr/$triple/lib/libz.a is missing (package libz-mingw-w64-dev)" >&2
  exit 1; }

# The prefix's name: a hash of its inputs.
key=$( {
  printf '%s\n' "${sources[@]}"
  "$cc" --version | head -n1
  dpkg-query -W -f='${Version}\n' libz-mingw-w64-dev googletest
  cat "$0" "$here/windows-deps/glib.h" "$here/windows-deps/glib-2.0.pc"
} | sha256sum | cut -c1-16)
prefix=$cache/$arch-$key
# One run at a time on a cache (the sources are shared, old prefixes removed).
mkdir -p "$cache"
exec 9>"$cache/.lock"
flock 9
if [ -f "$prefix/.complete" ]; then
  echo "$prefix"
  exit 0
fi

# ---- The source packages, fetched once for both architectures ----
src=$cache/src
srckey=$(printf '%s\n' "${sources[@]}" | sha256sum | cut -c1-16)
if [ ! -f "$src/.complete-$srckey" ]; then
  rm -rf "$src"
  mkdir -p "$src/apt/lists/partial" "$src/apt/cache/archives/partial"
  # deb-src lines of the mirror and suites of the system's own deb lines.
  { grep -hsE '^URIs:|^Suites:' /etc/apt/sources.list.d/*.sources | paste - - |
      while read -r _ uri _ suites; do
        for s in $suites; do echo "deb-src $uri $s main"; done
      done
    grep -hsE '^deb ' /etc/apt/sources.list /etc/apt/sources.list.d/*.list |
      sed -E 's/^deb (\[[^]]*\] )?/deb-src /' || true
  } | sort -u > "$src/apt/sources.list"
  [ -s "$src/apt/sources.list" ] || {
    echo "windows-deps.sh: no Debian mirror found in /etc/apt" >&2; exit 1; }
  apt_opts=(-o "Dir::Etc::SourceList=$src/apt/sources.list" -o "Dir::Etc::SourceParts=/nonexistent"
            -o "Dir::State::Lists=$src/apt/lists" -o "Dir::Cache=$src/apt/cache"
            -o "APT::Sandbox::User=$(id -un)" -o "Debug::NoLocking=1")
  apt-get "${apt_opts[@]}" -qq update
  (cd "$src" && apt-get "${apt_opts[@]}" -qq source "${sources[@]}" >/dev/null)
  # Cairo's configure asks for _FORTIFY_SOURCE, which needs libssp on MinGW; and it maps
  # snprintf to the C runtime's _snprintf, which rounds halves away from the standard (the SVG
  # of 324.4140625 would read 324.414063): keep the standard snprintf of MinGW's own stdio.
  sed -i 's/ -Wp,-D_FORTIFY_SOURCE=2//' "$src"/cairo-*/configure
  sed -i -E '/^#define (snprintf|vsnprintf) _v?snprintf$/d' "$src"/cairo-*/src/cairo-compiler-private.h
  # Debian's patches leave configure.ac newer than the configure scripts of the release, which
  # would have make run the autotools again: the release's generated files are used as they are.
  for d in "$src"/cairo-*/ "$src"/pixman-*/ "$src"/libpng1.6-*/ "$src"/gsl-*/; do
    find "$d" -exec touch -h -d '2000-01-01 00:00' {} +
    find "$d" -name aclocal.m4 -exec touch -d '2000-01-01 00:01' {} +
    find "$d" \( -name configure -o -name 'config.h.in' -o -name 'Makefile.in' \) \
      -exec touch -d '2000-01-01 00:02' {} +
  done
  touch "$src/.complete-$srckey"
fi
srcdir() { ls -d "$src/$1"-[0-9]*/ | head -n1; }

# ---- The build ----
work=$cache/work-$arch-$key
# What failed builds of this architecture left.
for old in "$cache/work-$arch-"* "$cache/$arch-"*; do
  [ -e "$old" ] && [ ! -f "$old/.complete" ] && rm -rf "$old"
done
rm -rf "$work" "$prefix"
mkdir -p "$work" "$prefix"/{include,lib/pkgconfig,lib/cmake}
p=$prefix
# The CMake builds' cross toolchain.
cat > "$work/toolchain.cmake" <<EOF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR $arch)
set(CMAKE_C_COMPILER $cc)
set(CMAKE_CXX_COMPILER $cxx)
set(CMAKE_RC_COMPILER $triple-windres)
set(CMAKE_FIND_ROOT_PATH /usr/$triple $p)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF

flags="-O2 -ffp-contract=off -fno-fast-math"
[ "$arch" = i686 ] && flags="$flags -msse2 -mfpmath=sse"
export CC=$cc CXX=$cxx AR=$triple-ar RANLIB=$triple-ranlib
export CFLAGS="$flags -D__USE_MINGW_ANSI_STDIO=1" CXXFLAGS="$flags -D__USE_MINGW_ANSI_STDIO=1"
export CPPFLAGS="-I$p/include" LDFLAGS="-L$p/lib -static"
export PKG_CONFIG_LIBDIR=$p/lib/pkgconfig PKG_CONFIG_PATH=
export PKG_CONFIG="pkg-config --static"
log=$work/build.log
step() { echo "windows-deps.sh ($arch): $1" >&2; }
autotools() {  # autotools NAME [configure options...]
  local name=$1; shift
  mkdir -p "$work/$name"
  (cd "$work/$name" && "$(srcdir "$name")configure" --host="$triple" --prefix="$p" \
     --disable-shared --enable-static --disable-dependency-tracking "$@") >>"$log" 2>&1
}
cmake_build() {  # cmake_build NAME [cache options...]
  local name=$1; shift
  PKG_CONFIG= cmake -S "$(srcdir "$name")" -B "$work/$name" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" \
    -DCMAKE_INSTALL_PREFIX="$p" -DCMAKE_PREFIX_PATH="$p" -DBUILD_SHARED_LIBS=OFF \
    -DCMAKE_C_FLAGS_RELEASE= -DCMAKE_CXX_FLAGS_RELEASE= "$@" >>"$log" 2>&1
  cmake --build "$work/$name" -j "$jobs" >>"$log" 2>&1
  cmake --install "$work/$name" >>"$log" 2>&1
}
trap 'echo "windows-deps.sh ($arch): failed; the log is $log" >&2; tail -n 30 "$log" >&2' ERR

step "zlib (libz-mingw-w64-dev)"
cp "/usr/$triple/include/zlib.h" "/usr/$triple/include/zconf.h" "$p/include/"
cp "/usr/$triple/lib/libz.a" "$p/lib/"
cat > "$p/lib/pkgconfig/zlib.pc" <<EOF
prefix=$p
Name: zlib
Description: zlib compression library
Version: $(dpkg-query -W -f='${Version}' libz-mingw-w64-dev | sed 's/[+-].*//')
Libs: -L\${prefix}/lib -lz
Cflags: -I\${prefix}/include
EOF

step "libpng"
autotools libpng1.6 --disable-tools --disable-tests --enable-hardware-optimizations=no
make -C "$work/libpng1.6" -j "$jobs" install-libLTLIBRARIES install-pkgconfigDATA \
  install-nodist_pkgincludeHEADERS install-pkgincludeHEADERS install-data-hook >>"$log" 2>&1 ||
  make -C "$work/libpng1.6" -j "$jobs" install >>"$log" 2>&1

step "pixman"
autotools pixman --disable-gtk --disable-libpng --disable-openmp --disable-timers
make -C "$work/pixman/pixman" -j "$jobs" install >>"$log" 2>&1
make -C "$work/pixman" install-pkgconfigDATA >>"$log" 2>&1

step "cairo"
autotools cairo --enable-win32=yes --enable-win32-font=yes --enable-png=yes --enable-svg=yes \
  --enable-pdf=yes --enable-ps=yes --enable-ft=no --enable-fc=no --enable-xlib=no \
  --enable-xcb=no --enable-gobject=no --enable-script=no --enable-interpreter=no \
  --enable-trace=no --enable-symbol-lookup=no --enable-test-surfaces=no --disable-valgrind \
  --enable-pthread=no --enable-gl=no --enable-egl=no --enable-glx=no --enable-wgl=no
make -C "$work/cairo/src" -j "$jobs" install >>"$log" 2>&1
# A static Cairo for Windows must say so to its users' compilers.
sed -i -E 's/^(Cflags:.*)$/\1 -DCAIRO_WIN32_STATIC_BUILD/' "$p/lib/pkgconfig/cairo.pc"

step "pugixml"
cmake_build pugixml -DPUGIXML_BUILD_TESTS=OFF

step "double-conversion"
cmake_build double-conversion -DBUILD_TESTING=OFF

step "gsl"
autotools gsl
# The headers' folder first: the sources include them from there.
make -C "$work/gsl/gsl" -j "$jobs" >>"$log" 2>&1
# The library's folders without doc/ (Debian's source leaves the manual out).
gsl_dirs=$(printf 'print:\n\t@echo $(filter-out doc,$(SUBDIRS))\n' |
  make -s -C "$work/gsl" -f Makefile -f - print)
make -C "$work/gsl" -j "$jobs" SUBDIRS="$gsl_dirs" >>"$log" 2>&1
make -C "$work/gsl" SUBDIRS="$gsl_dirs" install-exec install-pkgconfigDATA >>"$log" 2>&1
mkdir -p "$p/include/gsl"
cp -L "$work"/gsl/gsl/*.h "$p/include/gsl/"

step "lib2geom (GLib's g_ascii_strtod from a stand-in)"
mkdir -p "$p/include/glib-standin"
cp "$here/windows-deps/glib.h" "$p/include/glib-standin/"
sed "s|@PREFIX@|$p|" "$here/windows-deps/glib-2.0.pc" > "$p/lib/pkgconfig/glib-2.0.pc"
# The system's Boost headers (lib2geom and the tool's HTTP server use headers only).
ln -sfn /usr/include/boost "$p/include/boost"
cmake_build lib2geom -D2GEOM_TESTING=OFF -D2GEOM_BUILD_SHARED=OFF -DCMAKE_DISABLE_FIND_PACKAGE_Cython=ON \
  -DPKG_CONFIG_EXECUTABLE="$(command -v pkg-config)" -DPKG_CONFIG_ARGN=--static
# What a static link of lib2geom needs besides it (its .pc names none).
echo "Libs.private: -lgsl -lgslcblas -ldouble-conversion" >> "$p/lib/pkgconfig/2geom.pc"

step "GoogleTest (Debian's googletest sources, for the unit tests under Wine)"
cp -r /usr/src/googletest "$work/googletest-src"
PKG_CONFIG= cmake -S "$work/googletest-src" -B "$work/googletest" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$work/toolchain.cmake" -DCMAKE_INSTALL_PREFIX="$p" \
  -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON >>"$log" 2>&1
cmake --build "$work/googletest" -j "$jobs" >>"$log" 2>&1
cmake --install "$work/googletest" >>"$log" 2>&1

step "headers: nlohmann/json, CLI11"
ln -sfn /usr/include/nlohmann "$p/include/nlohmann"
ln -sfn /usr/include/CLI "$p/include/CLI"
mkdir -p "$p/lib/cmake/nlohmann_json" "$p/lib/cmake/CLI11"
cat > "$p/lib/cmake/nlohmann_json/nlohmann_jsonConfig.cmake" <<'EOF'
# nlohmann/json, headers only, from the prefix of the Windows dependencies.
if(NOT TARGET nlohmann_json::nlohmann_json)
  add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
  set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_CURRENT_LIST_DIR}/../../../include")
endif()
EOF
cat > "$p/lib/cmake/CLI11/CLI11Config.cmake" <<'EOF'
# CLI11, headers only, from the prefix of the Windows dependencies.
if(NOT TARGET CLI11::CLI11)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_CURRENT_LIST_DIR}/../../../include")
endif()
EOF

# The licence texts of what the tool links statically, for its zip.
mkdir -p "$p/licenses"
for pkg in cairo pixman libpng1.6 pugixml double-conversion gsl lib2geom; do
  cp "$(srcdir "$pkg")debian/copyright" "$p/licenses/$pkg.copyright"
done
cp /usr/share/doc/libz-mingw-w64-dev/copyright "$p/licenses/zlib.copyright"
for pkg in libboost-dev nlohmann-json3-dev libcli11-dev; do
  f=/usr/share/doc/$pkg/copyright
  [ -f "$f" ] || f=$(ls /usr/share/doc/"$pkg"*/copyright 2>/dev/null | head -n1)
  [ -n "$f" ] && cp "$f" "$p/licenses/${pkg%-dev}.copyright"
done

trap - ERR
rm -rf "$work"
touch "$prefix/.complete"
# Earlier prefixes of this architecture (of other inputs) stay: another build folder may still
# use one until it is configured again. rm -rf build/windows-deps/ARCH-* frees them.
echo "$prefix"
