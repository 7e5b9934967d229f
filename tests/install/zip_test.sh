#!/usr/bin/env bash
# Makes the Windows zip with CPack from a built win32 tree (the mingw32 preset) and checks
# that a host gets everything it needs from it: Filigra.dll with the two decorated exports,
# importing nothing but Windows' own DLLs and the host's Tessro.dll; the header; the README.
# With Wine and a Linux build of the tool at hand, it also builds windows_host.c against the
# unpacked header, runs it beside the unpacked DLL and the stand-in Tessro.dll, and compares
# its trace with the tool's trace of the same calls (data/square.json).
#
# zip_test.sh MINGW32_BUILD_DIR [LINUX_FILIGRA_TOOL]
set -euo pipefail

build=$(cd "$1" && pwd)
linux_tool=${2:-}
here=$(cd "$(dirname "$0")" && pwd)
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail() { echo "zip_test: $*" >&2; exit 1; }

cpack -G ZIP --config "$build/CPackConfig.cmake" -B "$tmp/pkg" >"$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; fail "cpack failed"; }
zips=("$tmp"/pkg/*.zip)
{ [ "${#zips[@]}" -eq 1 ] && [ -f "${zips[0]}" ]; } || fail "expected one zip, got: ${zips[*]}"
mkdir "$tmp/out"
(cd "$tmp/out" && cmake -E tar xf "${zips[0]}")
top=$(find "$tmp/out" -mindepth 1 -maxdepth 1 -type d)
[ -n "$top" ] || fail "the zip has no top folder"
for f in Filigra.dll include/filigra/filigra.h README.txt LICENSE.txt licenses/README.md \
         licenses/mingw-w64-runtime.txt; do
  [ -f "$top/$f" ] || fail "not in the zip: $f"
done

objdump=i686-w64-mingw32-objdump
"$objdump" -p "$top/Filigra.dll" >"$tmp/pe.txt"
grep -q 'file format pei-i386' "$tmp/pe.txt" || fail "Filigra.dll is not a 32-bit x86 DLL"
for name in _HatchingDraw@4 _KazariSenDraw@4; do
  grep -Eq "[][:space:]]${name}\$" "$tmp/pe.txt" || fail "Filigra.dll does not export $name"
done

# A host installs the DLL alone: every import must already be on a Windows system, or be
# the host's drawing library.
sed -n 's/^[[:space:]]*DLL Name: //p' "$tmp/pe.txt" | sort -u >"$tmp/imports.txt"
while IFS= read -r dll; do
  case "${dll,,}" in
    kernel32.dll | user32.dll | msvcrt.dll | advapi32.dll | api-ms-win-*.dll | tessro.dll) ;;
    *) fail "Filigra.dll imports $dll, which the zip does not hold" ;;
  esac
done <"$tmp/imports.txt"
summary="$(basename "${zips[0]}"); imports: $(tr '\n' ' ' <"$tmp/imports.txt")"

standin=$build/tools/win32/Tessro.dll
if command -v wine >/dev/null && [ -f "$standin" ] && [ -x "$linux_tool" ]; then
  i686-w64-mingw32-gcc -std=c99 -Wall -Wextra -pedantic -Werror -I"$top/include" \
    -o "$top/windows_host.exe" "$here/windows_host.c" || fail "windows_host.c does not build"
  cp "$standin" "$top/"
  # The Wine prefix of the Windows tests, made on first use.
  export WINEPREFIX=${WINEPREFIX:-$(cd "$here/../.." && pwd)/build/wine}
  export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
  [ -f "$WINEPREFIX/system.reg" ] || "$here/../../scripts/install-wine.sh" "$WINEPREFIX"
  (cd "$top" && wine windows_host.exe) >"$tmp/wine.trace" 2>"$tmp/wine.err" ||
    { cat "$tmp/wine.err" >&2; fail "windows_host.exe failed under Wine"; }
  # The scene's decorative line names a definition that does not exist, on purpose (the
  # host draws it in red with a cross): the tool's note on it is expected, and so is exit 1.
  echo "zip_test: (expected) data/square.json's decorative line has no definition on purpose;" \
    "the tool notes it and exits with 1"
  rc=0
  "$linux_tool" trace "$here/data/square.json" >"$tmp/linux.trace" 2>"$tmp/linux.err" || rc=$?
  [ "$rc" -eq 1 ] && grep -q "KazariSenDraw returned 0" "$tmp/linux.err" ||
    { cat "$tmp/linux.err" >&2; fail "filigra trace of data/square.json exits $rc, not 1"; }
  cmp -s "$tmp/wine.trace" "$tmp/linux.trace" ||
    { diff "$tmp/linux.trace" "$tmp/wine.trace" >&2
      fail "the zip's DLL under Wine draws differently from the Linux build"; }
  summary="$summary; a host of the header and README ran under Wine"
else
  summary="$summary; Wine run skipped (needs wine, $standin and a Linux tool)"
fi
echo "zip_test: ok ($summary)"
