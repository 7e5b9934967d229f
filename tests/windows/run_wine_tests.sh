#!/usr/bin/env bash
# Runs the 32-bit Windows build under Wine and compares it with the Linux build.
#
#   tests/windows/run_wine_tests.sh [WINDOWS_BUILD_DIR] [LINUX_FILIGRA_TOOL]
#
# defaults: build/mingw32 and build/dev/tools/filigra. Checks the export and import tables
# of Filigra.dll, runs the platform checks, and runs every example scene, every test scene
# and a set of generated scenes through Filigra.dll (filigra_host.exe with the stand-in
# Tessro.dll) and through `filigra trace`, whose traces must agree byte for byte; then the
# cases that only Windows can show: Japanese file names through CP932 texts, the host folder
# from the command line, a file held open by another handle, and files that two programs
# read or write at once.
# Prints "wine: N passed, M failed" last and exits non-zero when anything failed.
set -uo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build/mingw32}" 2>/dev/null && pwd) || build=""
tool=${2:-$root/build/dev/tools/filigra}
here=$root/tests/windows

passed=0
failed=0
pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "FAIL: $*"; }
finish() {
  echo "wine: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

objdump=i686-w64-mingw32-objdump
dll=$build/Filigra.dll
for f in "$dll" "$build/tools/win32/Tessro.dll" "$build/tools/win32/filigra_host.exe" \
         "$build/tests/windows/platform_check.exe" "$tool"; do
  if [ -z "$build" ] || [ ! -f "$f" ]; then
    fail "missing $f (build the mingw32 and dev presets first)"
    finish
  fi
done

export WINEPREFIX=${WINEPREFIX:-$root/build/wine}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
# Wine takes its ANSI code page from the locale: ja_JP.UTF-8 gives 932. The other tools keep
# the C locale (objdump's table headings must not be translated).
export LC_ALL=C
wine() { LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 command wine "$@"; }
if ! "$root/scripts/install-wine.sh" "$WINEPREFIX"; then
  fail "Wine could not be installed"
  finish
fi
# One Wine server for all runs, ended when the tests end.
LC_ALL=ja_JP.UTF-8 wineserver -p >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

work=$build/wine-tests
rm -rf "$work"
mkdir -p "$work/bin"
cp "$dll" "$build/tools/win32/Tessro.dll" "$build/tools/win32/filigra_host.exe" \
   "$build/tests/windows/platform_check.exe" "$work/bin/"

# --- the tables of Filigra.dll -------------------------------------------------------
table=$($objdump -p "$dll")
exports=$(sed -n '/^\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$table" |
          sed -n 's/^[[:space:]]*\[ *[0-9]*\] //p' | sort | tr '\n' ' ')
if [ "$exports" = "_HatchingDraw@4 _KazariSenDraw@4 " ]; then pass
else fail "exported names are [$exports], expected _HatchingDraw@4 and _KazariSenDraw@4"; fi
slots=$(sed -n '/^Export Address Table -- Ordinal Base/,/^$/p' <<<"$table" | grep -c 'Export RVA')
if [ "$slots" = 2 ]; then pass; else fail "the export table has $slots entries, expected 2"; fi

tessro=$(awk '/DLL Name: /{on = ($3 == "Tessro.dll")} on && /^\t[0-9a-f]+\t/' <<<"$table" |
         awk '{print ($3 == "<none>" ? "#" $2 : $3)}' | sort | tr '\n' ' ')
if [ "$tessro" = "#4 #7 TessroClipEnd TessroClipStart " ]; then pass
else fail "Tessro.dll imports are [$tessro], expected TessroClipStart, TessroClipEnd, #4, #7"; fi
dlls=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$table" | tr 'A-Z' 'a-z' | sort | tr '\n' ' ')
if [ "$dlls" = "kernel32.dll msvcrt.dll tessro.dll user32.dll " ]; then pass
else fail "Filigra.dll needs [$dlls], expected only system DLLs and Tessro.dll"; fi

# "%Lg" and "%ld" must go through MinGW's own stdio, never the system's printf or scanf
# (vfprintf serves only the runtime's own failure report).
system_stdio=$(awk '/DLL Name: /{on = ($3 == "msvcrt.dll")} on && /^\t[0-9a-f]+\t/{print $3}' <<<"$table" |
               grep -E 'printf|scanf' | grep -vx vfprintf | tr '\n' ' ')
if [ -z "$system_stdio" ]; then pass
else fail "Filigra.dll formats numbers with the system's [$system_stdio]"; fi

# --- the platform layer on Windows -------------------------------------------------------
mkdir -p "$work/platform"
# A link of the host system, saved through by the checks (which then find its file).
printf old >"$work/platform/link-target.dat"
ln -s link-target.dat "$work/platform/link.dat"
check_out=$(cd "$work/bin" && wine platform_check.exe --no-display "$(winepath -w "$work/platform" 2>/dev/null)" 2>&1)
check_rc=$?
while IFS= read -r line; do
  case "$line" in
    "ok "*) pass ;;
    "FAIL "*) fail "platform: ${line#FAIL }" ;;
  esac
done <<<"$check_out"
if [ $check_rc -ne 0 ] && ! grep -q '^FAIL ' <<<"$check_out"; then
  fail "platform_check ended with $check_rc: $check_out"
fi
if [ -L "$work/platform/link.dat" ] && [ "$(readlink "$work/platform/link.dat")" = link-target.dat ]; then pass
else fail "platform: a save through a symbolic link did not leave the link a link"; fi

# --- traces: the Windows build against the Linux build ------------------------------------
# compare NAME SCENE [HOST_OPTIONS...]: the traces and exit codes of both builds agree.
compare() {
  local name=$1 scene=$2
  shift 2
  local out=$work/out/$name
  mkdir -p "$(dirname "$out")"
  "$tool" trace "$scene" >"$out.linux" 2>"$out.linux.err"
  local linux_rc=$?
  (cd "$(dirname "$scene")" && wine "$work/bin/filigra_host.exe" "$@" "$(basename "$scene")") \
    >"$out.wine" 2>"$out.wine.err"
  local wine_rc=$?
  if [ $linux_rc -ne $wine_rc ]; then
    fail "$name: filigra trace ended with $linux_rc, the Windows host with $wine_rc" \
         "($(head -c 300 "$out.wine.err"))"
  elif ! cmp -s "$out.linux" "$out.wine"; then
    fail "$name: the traces differ ($out.linux, $out.wine):"
    diff "$out.linux" "$out.wine" | head -5
  else
    pass
  fi
}

# expect_trace NAME FILE LINE: the trace holds the line (what the comparison alone cannot tell).
expect_trace() {
  if grep -qxF "$3" "$2"; then pass; else fail "$1: no line \"$3\" in $2"; fi
}

for scene in "$root"/examples/*.json "$root"/tests/data/scenes/*.json; do
  [ -f "$scene" ] || continue
  compare "$(basename "$(dirname "$scene")")/$(basename "$scene" .json)" "$scene"
done

# Generated scenes and the extremes, next to a copy of the example patterns.
mkdir -p "$work/generated"
cp -r "$root/examples/patterns" "$work/generated/patterns"
awk -v out="$work/generated" -v count=12 -v seed=20240601 -f "$here/generate_scenes.awk"
cp "$here"/scenes/*.json "$work/generated/"
for scene in "$work"/generated/*.json; do
  compare "generated/$(basename "$scene" .json)" "$scene"
done

# Long lines drawn by the DLL with every mapping kernel (FILIGRA_MAP_KERNEL, which Wine passes
# to the host) against the Linux tool's scalar kernel: no kernel may change a byte on Windows.
large=$work/large
mkdir -p "$large"
linux_tool=$(cd "$(dirname "$tool")" && pwd)/$(basename "$tool")
python3 "$root/tests/pattern/large_scenes.py" "$large" 20270106 4
for scene in "$large"/large-*.json; do
  name=$(basename "$scene" .json)
  (cd "$large" && FILIGRA_MAP_KERNEL=scalar "$linux_tool" trace "$name.json") >"$large/$name.linux" 2>/dev/null
  for kernel in scalar sse2 avx2 avx512; do
    (cd "$large" && FILIGRA_MAP_KERNEL=$kernel wine "$work/bin/filigra_host.exe" "$name.json") \
      >"$large/$name.$kernel.wine" 2>"$large/$name.$kernel.err"
    if [ "$(wc -c <"$large/$name.linux")" -lt 100000 ]; then
      fail "large/$name: the Linux trace is too small to tell ($large/$name.linux)"
    elif cmp -s "$large/$name.linux" "$large/$name.$kernel.wine"; then pass
    else fail "large/$name: the $kernel kernel's trace under Wine differs from Linux's scalar one"
         cmp "$large/$name.linux" "$large/$name.$kernel.wine" | head -3; fi
  done
done

# A definition and its patterns under Japanese names, found through CP932 texts: the record's
# folder 和名/, the definition 波線.KZS naming its patterns by a plain name (found in the
# folder), by a path with "\" (表 has 0x5C as its second byte) and by a path with "/".
jp=$work/japanese
mkdir -p "$jp/和名"
cp "$root/examples/patterns/wave-start.KSP" "$jp/和名/波線始.KSP"
cp "$root/examples/patterns/wave.KSP" "$jp/和名/表.KSP"
cp "$root/examples/patterns/wave-end.KSP" "$jp/和名/波線終.KSP"
printf 'START="%s"\r\nMIDDLE="%s"\r\nEND="%s"\r\nCOMMENT="%s"\r\nHABA=200\r\n' \
  '波線始.KSP' '和名\表.KSP' '和名/波線終.KSP' '波線の試験' | iconv -f UTF-8 -t CP932 >"$jp/和名/波線.KZS"
cat >"$jp/japanese.json" <<'SCENE'
{ "calls": [
  { "call": "KazariSenDraw",
    "record": { "folder": "和名/", "lineRed": 20, "lineGreen": 70, "lineBlue": 170,
                "definitionMode": 2, "definitionName": "波線.KZS",
                "vertices": [[20, 70], [150, 40], [280, 80], [400, 50]],
                "patternLengthBase": 60, "bandWidthBase": 28 } },
  { "call": "KazariSenDraw",
    "record": { "folder": "和名/", "definitionMode": 3, "definitionName": "波線",
                "vertices": [[20, 170], [400, 150]], "patternLengthBase": 40, "bandWidthBase": 20 } }
] }
SCENE
compare japanese/names "$jp/japanese.json"
expect_trace "japanese/names" "$work/out/japanese/names.wine" "return KazariSenDraw 1"

# The host folder from the real command line: the record's folder is empty, so the library
# looks in the folder of filigra_host.exe, where a copy of the programs sits beside the
# definition. The Linux trace of the same scene with that folder named is the expected one.
hf=$work/hostfolder
mkdir -p "$hf/bin"
cp "$work"/bin/* "$hf/bin/"
cp "$root"/examples/patterns/wave*.KSP "$hf/bin/"
printf 'START="wave-start.KSP"\r\nMIDDLE="wave.KSP"\r\nEND="wave-end.KSP"\r\nCOMMENT="host"\r\nHABA=200\r\n' \
  >"$hf/bin/hostdef.KZS"
for variant in empty named; do
  folder=""
  [ "$variant" = named ] && folder="bin/"
  cat >"$hf/$variant.json" <<SCENE
{ "calls": [
  { "call": "KazariSenDraw",
    "record": { "folder": "$folder", "definitionMode": 2, "definitionName": "hostdef.KZS",
                "vertices": [[10, 50], [300, 20], [500, 60]],
                "patternLengthBase": 50, "bandWidthBase": 24 } }
] }
SCENE
done
"$tool" trace "$hf/named.json" >"$hf/named.linux" 2>/dev/null
(cd "$hf" && wine "$hf/bin/filigra_host.exe" empty.json) >"$hf/empty.wine" 2>"$hf/empty.wine.err"
if cmp -s "$hf/named.linux" "$hf/empty.wine"; then pass
else fail "hostfolder: an empty folder did not find the definition beside the host program"
     diff "$hf/named.linux" "$hf/empty.wine" | head -5; fi
expect_trace "hostfolder" "$hf/empty.wine" "return KazariSenDraw 1"

# A definition held open by another handle cannot be read: the call gives 0 and draws as for a
# definition that is missing; once released, the same scene draws as on Linux.
held=$work/held
mkdir -p "$held"
cp -r "$root/examples/patterns" "$held/patterns"
for variant in present absent; do
  name=wave.KZS
  [ "$variant" = absent ] && name=absent.KZS
  cat >"$held/$variant.json" <<SCENE
{ "calls": [
  { "call": "KazariSenDraw",
    "record": { "folder": "patterns/", "definitionMode": 2, "definitionName": "$name",
                "vertices": [[10, 50], [300, 20], [500, 60]],
                "patternLengthBase": 50, "bandWidthBase": 24 } }
] }
SCENE
done
"$tool" trace "$held/absent.json" >"$held/absent.linux" 2>/dev/null
(cd "$held" && wine "$work/bin/filigra_host.exe" --hold patterns/wave.KZS present.json) \
  >"$held/held.wine" 2>"$held/held.wine.err"
if cmp -s "$held/absent.linux" "$held/held.wine"; then pass
else fail "held: a definition held open elsewhere was not treated as unreadable"
     diff "$held/absent.linux" "$held/held.wine" | head -5; fi
expect_trace "held" "$held/held.wine" "return KazariSenDraw 0"
compare held/released "$held/present.json"
expect_trace "held/released" "$work/out/held/released.wine" "return KazariSenDraw 1"

# Two programs at once, each with its own handles (platform_check --hold keeps files open as
# the library reads or writes them, until a line comes on its input): a definition and a
# pattern that another program reads draw as on Linux; a definition that another program
# writes draws as a missing one; a save while another program reads or writes the file is
# refused and says to try again. Nothing is changed by any of them.
two=$work/two
mkdir -p "$two"
cp -r "$root/examples/patterns" "$two/patterns"
cp "$held/present.json" "$held/absent.linux" "$two/"
"$tool" trace "$two/present.json" >"$two/present.linux" 2>/dev/null
# hold NAME MODE FILE...: starts the holder and waits for its word; release ends it.
hold() {
  local name=$1
  shift
  coproc HOLDER { cd "$two" && wine "$work/bin/platform_check.exe" --hold "$@" 2>&1; }
  holder=$HOLDER_PID  # bash forgets HOLDER and HOLDER_PID once the holder has ended
  local said=""
  IFS= read -r said <&"${HOLDER[0]}"
  said=${said%$'\r'}
  if [ "$said" = held ]; then pass; else fail "$name: the other program could not hold $*: $said"; fi
}
release() {  # (a holder that could not hold has ended already)
  if [ -n "${HOLDER[1]:-}" ]; then echo >&"${HOLDER[1]}"; fi
  wait "$holder" 2>/dev/null
}
two_programs() {  # NAME: runs the DLL on present.json beside the holder
  (cd "$two" && wine "$work/bin/filigra_host.exe" present.json) >"$two/$1.wine" 2>"$two/$1.wine.err"
}
unchanged() {  # NAME: the definition and its middle pattern are as copied, nothing beside
  if cmp -s "$two/patterns/wave.KZS" "$root/examples/patterns/wave.KZS" &&
     cmp -s "$two/patterns/wave.KSP" "$root/examples/patterns/wave.KSP" &&
     [ -z "$(ls "$two/patterns" | grep '~')" ]; then pass
  else fail "$1: the files were changed"; fi
}
hold two/read read patterns/wave.KZS patterns/wave.KSP
two_programs read
release
if cmp -s "$two/present.linux" "$two/read.wine"; then pass
else fail "two/read: files that another program reads did not draw as on Linux"
     diff "$two/present.linux" "$two/read.wine" | head -5; fi
expect_trace "two/read" "$two/read.wine" "return KazariSenDraw 1"
hold two/written write patterns/wave.KZS
two_programs written
release
if cmp -s "$two/absent.linux" "$two/written.wine"; then pass
else fail "two/written: a definition that another program writes was read"
     diff "$two/absent.linux" "$two/written.wine" | head -5; fi
unchanged two/written
for mode in read write; do
  hold "two/save-$mode" "$mode" patterns/wave.KZS
  said=$(cd "$two" && wine "$work/bin/platform_check.exe" --save patterns/wave.KZS new 2>&1)
  release
  said=${said%$'\r'}
  expected="refused: cannot open the file for writing: held open by another program; try again"
  if [ "$said" = "$expected" ]; then pass
  else fail "two/save-$mode: a save beside a program that holds the file said \"$said\""; fi
  unchanged "two/save-$mode"
done
said=$(cd "$two" && wine "$work/bin/platform_check.exe" --save patterns/wave.KZS new 2>&1)
if [ "${said%$'\r'}" = 1 ] && [ "$(cat "$two/patterns/wave.KZS")" = new ]; then pass
else fail "two/saved: once let go, the save did not go ahead: $said"; fi

finish
