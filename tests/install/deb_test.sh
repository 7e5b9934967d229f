#!/usr/bin/env bash
# Makes the Debian package with CPack and checks it as a bare system would see it:
#  - every shared library that a packaged binary needs is either in the package or belongs
#    to a Debian package named in Depends (so that `apt install ./filigra_*.deb` pulls it);
#  - apt accepts the file (a simulated install, when apt-get is present);
#  - unpacked into an empty root, the packaged tool traces the packaged examples and a scene
#    of ours, with nothing of the build tree in reach, exactly as the built tool does on the
#    same files.
#
# deb_test.sh CPACK BUILD_DIR THIS_DIR BUILT_TOOL
set -euo pipefail

cpack=$1 build=$2 here=$3 built_tool=$4

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "deb_test: $*" >&2; exit 1; }

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
debs=("$tmp"/pkg/*.deb)
{ [ "${#debs[@]}" -eq 1 ] && [ -f "${debs[0]}" ]; } || fail "expected one .deb, got: ${debs[*]}"
deb=${debs[0]}

depends=$(dpkg-deb -f "$deb" Depends)
echo "deb_test: $(basename "$deb"), Depends: $depends"
# The package names in Depends, without versions or alternatives' bars.
dep_names=" $(sed -e 's/([^)]*)//g' -e 's/[,|]/ /g' <<<"$depends" | tr -s ' ') "
# The studio's Japanese texts want a CJK font on a plain desktop.
[ "$(dpkg-deb -f "$deb" Recommends)" = "fonts-noto-cjk" ] ||
  fail "Recommends is not fonts-noto-cjk: $(dpkg-deb -f "$deb" Recommends)"

root=$tmp/root
mkdir "$root"
dpkg-deb -x "$deb" "$root"
for f in usr/bin/filigra usr/include/filigra/filigra.h usr/share/man/man1/filigra.1 \
         usr/share/bash-completion/completions/filigra usr/share/doc/filigra/README.md \
         usr/share/doc/filigra/formats.md usr/share/doc/filigra/svg.md \
         usr/share/doc/filigra/studio.md; do
  [ -e "$root/$f" ] || fail "not in the package: $f"
done
# The manual page holds every command's help.
grep -q '^\.SS sheet' "$root/usr/share/man/man1/filigra.1" ||
  fail "the manual page has no section for the sheet command"
libfile=$(find "$root/usr" -name 'libfiligra.so.*' -type f | head -n 1)
[ -n "$libfile" ] || fail "not in the package: libfiligra.so.*"
pkglibdir=$(dirname "$libfile")
for f in libfiligra.so pkgconfig/filigra.pc cmake/Filigra/FiligraConfig.cmake; do
  [ -e "$pkglibdir/$f" ] || fail "not in the package: ${pkglibdir#"$root"}/$f"
done

# Every needed library is in the package or owned by a package that Depends names.
while IFS= read -r -d '' elf; do
  head -c 4 "$elf" | grep -q $'\x7fELF' || continue
  resolved=$(LD_LIBRARY_PATH="$pkglibdir" ldd "$elf")
  for needed in $(readelf -d "$elf" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'); do
    [ -e "$pkglibdir/$needed" ] && continue
    # ldd shows most libraries as "name => path (address)", the dynamic loader (which
    # code using thread-local storage names too) as "path (address)".
    path=$(awk -v n="$needed" '!found && (($1 == n && $2 == "=>") || $1 ~ ("/" n "$")) {
             print ($2 == "=>" ? $3 : $1); found = 1 }' <<<"$resolved")
    [ -n "$path" ] || fail "${elf#"$root"} needs $needed, which this system does not have"
    owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(readlink -f "$path")" 2>/dev/null ||
            dpkg -S "${path#/usr}" 2>/dev/null || true)
    owner=${owner%%:*}
    [ -n "$owner" ] || fail "no Debian package owns $path (needed by ${elf#"$root"})"
    case "$dep_names" in
      *" $owner "*) ;;
      *) fail "${elf#"$root"} needs $needed from $owner, which Depends does not name" ;;
    esac
  done
done < <(find "$root" -type f -print0)

# apt reads the file and resolves its dependencies.
if command -v apt-get >/dev/null; then
  apt-get -s -o Debug::NoLocking=1 install "$deb" >"$tmp/apt.log" 2>&1 ||
    { cat "$tmp/apt.log" >&2; fail "apt-get refuses the package"; }
  grep -Eq '^Inst filigra |^filigra is already the newest version' "$tmp/apt.log" ||
    { cat "$tmp/apt.log" >&2; fail "apt-get would not install filigra"; }
fi

# The packaged tool, with a bare environment, on the packaged examples and on our scene.
scenes=()
while IFS= read -r -d '' s; do scenes+=("$s"); done \
  < <(find "$root/usr/share/filigra/examples" -name '*.json' -print0 2>/dev/null | sort -z)
scenes+=("$here/data/hatch-and-line.json")
for scene in "${scenes[@]}"; do
  # Same output and same exit status as the built tool on the same files.
  rc=0
  env -i PATH=/usr/bin:/bin LD_LIBRARY_PATH="$pkglibdir" "$root/usr/bin/filigra" trace "$scene" \
    >"$tmp/packaged.trace" 2>"$tmp/packaged.err" || rc=$?
  built_rc=0
  "$built_tool" trace "$scene" >"$tmp/built.trace" 2>/dev/null || built_rc=$?
  [ "$rc" -eq "$built_rc" ] ||
    { cat "$tmp/packaged.err" >&2
      fail "packaged tool: trace of ${scene#"$root"} exits $rc, the built tool $built_rc"; }
  cmp -s "$tmp/packaged.trace" "$tmp/built.trace" ||
    { diff "$tmp/built.trace" "$tmp/packaged.trace" >&2
      fail "packaged tool traces ${scene#"$root"} differently"; }
done
grep -qx "return HatchingDraw 1" "$tmp/packaged.trace" ||
  fail "packaged tool: no successful HatchingDraw in the trace of our scene"
# The scene's decorative line names a missing definition on purpose: drawn in red, exit 1.
rc=0
env -i PATH=/usr/bin:/bin LD_LIBRARY_PATH="$pkglibdir" "$root/usr/bin/filigra" render \
  "$here/data/hatch-and-line.json" -o "$tmp/scene.png" >/dev/null 2>"$tmp/packaged.err" || rc=$?
[ "$rc" -eq 1 ] || { cat "$tmp/packaged.err" >&2; fail "packaged tool: render exits $rc, not 1"; }
head -c 8 "$tmp/scene.png" | grep -q 'PNG' || fail "packaged tool: render wrote no PNG"

# The packaged studio serves its page (built into the tool) and the packaged examples.
cp -r "$root/usr/share/filigra/examples/patterns" "$tmp/studio-folder"
env -i PATH=/usr/bin:/bin LD_LIBRARY_PATH="$pkglibdir" "$root/usr/bin/filigra" studio \
  "$tmp/studio-folder" >"$tmp/studio.out" 2>"$tmp/studio.err" &
studio_pid=$!
for _ in $(seq 100); do [ -s "$tmp/studio.out" ] && break; sleep 0.1; done
address=$(head -n 1 "$tmp/studio.out")
page_ok=0 catalogue_ok=0 curl_rc=0
if [[ "$address" == http://127.0.0.1:*/?token=* ]]; then
  origin=${address%%/\?*}
  # A few tries: on a loaded machine the sanitizer build may be slow to answer at first.
  for _ in 1 2 3 4 5; do
    curl_rc=0
    curl -sS --max-time 20 -o "$tmp/page.html" -w '%{http_code}\n' \
      "$address" >"$tmp/page.status" 2>"$tmp/page.err" || curl_rc=$?
    grep -q 'src="/web/main.js"' "$tmp/page.html" 2>/dev/null && { page_ok=1; break; }
    sleep 1
  done
  token=${address##*token=}
  curl -s --max-time 20 -H "Authorization: Bearer $token" "$origin/api/catalogue" |
    grep -q '"name":"wave.KSP"' &&
    catalogue_ok=1
fi
kill "$studio_pid"
wait "$studio_pid" || true
[ "$page_ok" -eq 1 ] || {
  cat "$tmp/studio.err" >&2
  echo "curl exit $curl_rc, status $(cat "$tmp/page.status" 2>/dev/null), $(cat "$tmp/page.err" 2>/dev/null)" >&2
  head -c 300 "$tmp/page.html" >&2 2>/dev/null || true
  fail "packaged studio: no page at $address"; }
[ "$catalogue_ok" -eq 1 ] || fail "packaged studio: the catalogue does not list the examples"
echo "deb_test: ok (${#scenes[@]} scenes traced from the unpacked package, the studio served)"
