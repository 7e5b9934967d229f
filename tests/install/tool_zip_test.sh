#!/usr/bin/env bash
# Makes the Windows tool's zip with CPack from a built win32-tool (or win64-tool) tree and
# checks what a designer unpacks: filigra.exe importing nothing but Windows' own DLLs (the
# libraries and the MinGW runtimes are linked in), the README, the examples, the documents
# and the licence texts of what is linked in. With Wine and a Linux build of the tool at hand
# (32-bit build), it runs the README's first example in the unpacked folder and compares it
# with the Linux tool's output.
#
# tool_zip_test.sh WINDOWS_TOOL_BUILD_DIR [LINUX_FILIGRA_TOOL]
set -euo pipefail

build=$(cd "$1" && pwd)
linux_tool=${2:+$(readlink -f "$2")}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "tool_zip_test: $*" >&2; exit 1; }

cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
zips=("$tmp"/pkg/*.zip)
{ [ "${#zips[@]}" -eq 1 ] && [ -f "${zips[0]}" ]; } || fail "expected one zip, got: ${zips[*]}"
mkdir "$tmp/out"
(cd "$tmp/out" && cmake -E tar xf "${zips[0]}")
top=$(find "$tmp/out" -mindepth 1 -maxdepth 1 -type d)
[ -n "$top" ] || fail "the zip has no top folder"
for f in filigra.exe README.txt examples/hatch-basic.json examples/patterns/wave.KSP \
         docs/README.md docs/windows.md docs/studio.md \
         licenses/cairo.copyright licenses/pixman.copyright licenses/libpng1.6.copyright \
         licenses/zlib.copyright licenses/pugixml.copyright licenses/double-conversion.copyright \
         licenses/gsl.copyright licenses/lib2geom.copyright licenses/gcc-mingw-w64-base.copyright \
         licenses/mingw-w64-common.copyright; do
  [ -f "$top/$f" ] || fail "not in the zip: $f"
done

# Nothing but the system's DLLs: no zlib1.dll, no libstdc++-6.dll, no libwinpthread-1.dll.
# The x86_64 objdump reads both kinds of Windows program; the i686 one only its own.
read_pe=0
for objdump in x86_64-w64-mingw32-objdump i686-w64-mingw32-objdump; do
  command -v "$objdump" >/dev/null && "$objdump" -p "$top/filigra.exe" >"$tmp/pe.txt" 2>/dev/null &&
    { read_pe=1; break; }
done
[ "$read_pe" -eq 1 ] || fail "no MinGW-w64 objdump reads filigra.exe"
sed -n 's/^[[:space:]]*DLL Name: //p' "$tmp/pe.txt" | sort -u >"$tmp/imports.txt"
while IFS= read -r dll; do
  case "${dll,,}" in
    kernel32.dll | user32.dll | gdi32.dll | msimg32.dll | msvcrt.dll | advapi32.dll | \
    bcrypt.dll | ntdll.dll | ws2_32.dll | mswsock.dll | shell32.dll | api-ms-win-*.dll) ;;
    *) fail "filigra.exe imports $dll, which Windows does not have" ;;
  esac
done <"$tmp/imports.txt"
summary="$(basename "${zips[0]}") ($(stat -c %s "${zips[0]}") bytes, filigra.exe $(stat -c %s "$top/filigra.exe")); imports: $(tr '\n' ' ' <"$tmp/imports.txt")"

# The README's first example, under Wine, in the unpacked folder (32-bit Wine: the i686 zip).
if command -v wine >/dev/null && [ -x "$linux_tool" ] && grep -q 'file format pei-i386' "$tmp/pe.txt"; then
  export WINEPREFIX=${WINEPREFIX:-$root/build/wine}
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  "$root/scripts/install-wine.sh" "$WINEPREFIX" >/dev/null
  example=$(grep -m1 -E '^filigra [a-z]+ ' "$root/README.md" | sed 's/[[:space:]]*#.*//')
  [ -n "$example" ] || fail "no example in the README"
  read -r -a words <<<"${example#filigra }"
  rc=0
  (cd "$top" && LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 wine filigra.exe "${words[@]}") \
    >"$tmp/wine.out" 2>"$tmp/wine.err" || rc=$?
  [ "$rc" -eq 0 ] || { cat "$tmp/wine.err" >&2; fail "'$example' exits $rc under Wine"; }
  (cd "$top" && "$linux_tool" "${words[@]}") >"$tmp/linux.out"
  cmp -s "$tmp/linux.out" "$tmp/wine.out" ||
    { diff "$tmp/linux.out" "$tmp/wine.out" | head -n 5 >&2; fail "'$example' differs from the Linux tool's"; }
  summary="$summary; '$example' under Wine as on Linux"
fi
echo "tool_zip_test: ok: $summary"
