#!/usr/bin/env bash
# The Windows tool (filigra.exe of the win32-tool preset) under Wine, compared with the Linux
# tool of the same tree: the same commands in two copies of the examples must give the same
# standard output, the same exit code and the same files, byte for byte (a PDF but its creation
# date; the sheet's names are drawn with the system's fonts on Windows, so the sheet is checked
# for a picture of the same size only). Then a studio session over HTTP, the same requests to
# both studios, the same answers and the same saved file.
# Usage: tests/windows/run_wine_tool_tests.sh BUILD LINUX_TOOL
#   BUILD: the win32-tool build folder; LINUX_TOOL: the Linux tool (build/dev/tools/filigra)
# Prints "wine: N passed, M failed" last; exits non-zero when a check failed.
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: run_wine_tool_tests.sh BUILD LINUX_TOOL}" && pwd)
linux=$(readlink -f "${2:?usage: run_wine_tool_tests.sh BUILD LINUX_TOOL}")
exe=$build/tools/filigra.exe

passed=0 failed=0
pass() { passed=$((passed + 1)); }
fail() { failed=$((failed + 1)); echo "FAIL: $*" >&2; }
finish() { echo "wine: $passed passed, $failed failed"; [ "$failed" -eq 0 ]; exit; }

for f in "$exe" "$linux"; do
  [ -f "$f" ] || { fail "missing $f (build the win32-tool and dev presets first)"; finish; }
done

export WINEPREFIX=${WINEPREFIX:-$root/build/wine}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
export LC_ALL=C
# ja_JP.UTF-8 gives Wine the ANSI code page 932, as on the host's Japanese systems; C.UTF-8
# (wine_locale=C.UTF-8) gives it 1252, as on a Western system.
wine_locale=ja_JP.UTF-8
wine() { LANG=$wine_locale LC_ALL=$wine_locale command wine "$@"; }
"$root/scripts/install-wine.sh" "$WINEPREFIX" || { fail "Wine could not be installed"; finish; }
LC_ALL=ja_JP.UTF-8 wineserver -p >/dev/null 2>&1
studio_pids=()
cleanup() {
  for p in "${studio_pids[@]}"; do kill "$p" 2>/dev/null; done
  wineserver -k >/dev/null 2>&1 || true
}
trap cleanup EXIT

work=$build/wine-tool-tests
rm -rf "$work"
mkdir -p "$work"
# Two copies of the examples and of the test scenes, one for each tool, so that each writes
# its own files.
for side in lin win; do
  mkdir -p "$work/$side"
  cp -r "$root/examples/." "$work/$side/"
  mkdir -p "$work/$side/scenes"
  cp "$root"/tests/data/scenes/*.json "$work/$side/scenes/"
  # The DLL tests' generated scenes and extremes, beside a copy of the example patterns.
  mkdir -p "$work/$side/generated"
  cp -r "$root/examples/patterns" "$work/$side/generated/patterns"
  awk -v out="$work/$side/generated" -v count=12 -v seed=20240601 -f "$here/generate_scenes.awk"
  cp "$here"/scenes/*.json "$work/$side/generated/"
done

run_side() {  # run_side SIDE ARGS...: the tool of that side in its copy; out, err, rc there
  local side=$1; shift
  local rc=0
  if [ "$side" = win ]; then
    (cd "$work/win" && wine "$exe" "$@" >"$work/win.out" 2>"$work/win.err") || rc=$?
  else
    (cd "$work/lin" && "$linux" "$@" >"$work/lin.out" 2>"$work/lin.err") || rc=$?
  fi
  echo "$rc" >"$work/$side.rc"
}

# same "WHAT" [--files F... | --changed F...] -- ARGS...: both tools run ARGS; stdout, stderr,
# exit code and the files F must be equal (--files: made by the command, removed before it;
# --changed: files the command changes).
same() {
  local what=$1; shift
  local files=() keep=0
  case "${1:-}" in
    --files) ;;
    --changed) keep=1 ;;
  esac
  if [ "${1:-}" = --files ] || [ "${1:-}" = --changed ]; then
    shift
    while [ "$1" != -- ]; do files+=("$1"); shift; done
  fi
  shift  # --
  [ "$keep" -eq 1 ] || rm -f "${files[@]/#/$work/lin/}" "${files[@]/#/$work/win/}"
  run_side lin "$@"
  run_side win "$@"
  local ok=1
  if [ "$(cat "$work/lin.rc")" != "$(cat "$work/win.rc")" ]; then
    fail "$what: exit $(cat "$work/win.rc") on Windows, $(cat "$work/lin.rc") on Linux"
    head -n 5 "$work/win.err" >&2
    ok=0
  fi
  for stream in out err; do
    cmp -s "$work/lin.$stream" "$work/win.$stream" || {
      fail "$what: the standard ${stream/err/error} differs"
      diff "$work/lin.$stream" "$work/win.$stream" | cut -c1-300 | head -n 6 >&2
      ok=0; }
  done
  for f in "${files[@]}"; do
    if [ ! -f "$work/lin/$f" ] || [ ! -f "$work/win/$f" ]; then
      fail "$what: $f is missing on $([ -f "$work/win/$f" ] && echo Linux || echo Windows)"
      ok=0
    elif [[ "$f" == *.pdf ]]; then
      cmp -s <(grep -av '/CreationDate' "$work/lin/$f") <(grep -av '/CreationDate' "$work/win/$f") ||
        { fail "$what: $f differs (beyond its creation date)"; ok=0; }
    else
      cmp -s "$work/lin/$f" "$work/win/$f" || { fail "$what: $f differs"; ok=0; }
    fi
  done
  [ "$ok" -eq 1 ] && pass
}

# --- traces: every scene, output and exit code -------------------------------------------
for scene in "$work"/lin/*.json "$work"/lin/scenes/*.json "$work"/lin/generated/*.json; do
  name=${scene#"$work/lin/"}
  same "trace $name" -- trace "$name"
done
# An absolute name that starts with '/' is a file, not a Windows-style option (Wine's Z:
# drive is the Linux root, so the same name reaches the same kind of file on both sides).
rc=0
(cd "$work/win" && wine "$exe" trace "$work/win/hatches.json" >"$work/win.out" 2>"$work/win.err") || rc=$?
"$linux" trace "$work/lin/hatches.json" >"$work/lin.out" 2>/dev/null
if [ "$rc" -eq 0 ] && cmp -s "$work/lin.out" "$work/win.out"; then pass; else
  fail "trace of the absolute name $work/win/hatches.json: exit $rc"; head -n 3 "$work/win.err" >&2; fi

# --- pictures --------------------------------------------------------------------------
same "render PNG" --files hatches.png -- render hatches.json -o hatches.png --scale 2
same "render SVG" --files hatches.svg -- render hatches.json -o hatches.svg
same "render PDF" --files hatches.pdf -- render hatches.json -o hatches.pdf
same "render along a drawing" --files vine-wave.png -- render --along drawings/vine.svg \
  --definition patterns/wave.KZS -o vine-wave.png --bases 30 16
same "render over an existing picture" -- render hatches.json -o hatches.png
same "render --force" --files hatches.png -- render hatches.json -o hatches.png --force
same "show" --files wave.png -- show patterns/wave.KSP -o wave.png --highlight 0 --points 0
same "preview" --files wave-line.png -- preview patterns/wave.KZS -o wave-line.png
same "preview along a path" --files chain.png -- preview patterns/chain.KZS -o chain.png \
  --path 0,0 200,0 200,150

# --- imports, exports, checks, lists, hits -----------------------------------------------
same "import" --files sprig.KSP -- import drawings/sprig.svg -o sprig.KSP
same "export" --files wave.svg -- export patterns/wave.KSP -o wave.svg
same "check" -- check patterns/wave.KZS patterns/wave.KSP --folder patterns/
same "check of every file" -- check patterns/*.KSP patterns/*.KZS
same "list" -- list patterns --numbers 1-999
same "hit" -- hit patterns/zigzag.KSP 25 10.5
# New files and edits through the library's own saving (the replaced file kept whole).
same "new pattern" --files mine.KSP -- new pattern mine.KSP
same "edit with --yes" --changed mine.KSP -- edit mine.KSP add line 0 50 100 50 --width 10 --yes
same "edit without an answer" --changed mine.KSP -- edit mine.KSP translate 0 5 0
same "edit steps" --changed patterns/wave.KSP -- edit patterns/wave.KSP steps "translate 0 5 0" \
  "set 0 --width 4" --yes
same "new definition" --files mine.KZS -- new definition mine.KZS --start mine.KSP \
  --middle mine.KSP --end mine.KSP --comment mine
same "new over an existing file" --changed mine.KZS -- new definition mine.KZS --start mine.KSP \
  --middle mine.KSP --end mine.KSP
same "a missing scene" -- trace no-such-scene.json
same "a scene that is no JSON" -- trace drawings/vine.svg
same "an unknown command" -- frobnicate

# The sheet's names come from the system's fonts on Windows: a PNG of the same size.
run_side lin sheet patterns -o sheet.png
run_side win sheet patterns -o sheet.png
size() { head -c 24 "$1" | tail -c 8 | od -An -tx1 | tr -d ' \n'; }
if [ "$(cat "$work/win.rc")" = "$(cat "$work/lin.rc")" ] && [ -f "$work/win/sheet.png" ] &&
   [ "$(size "$work/win/sheet.png")" = "$(size "$work/lin/sheet.png")" ]; then pass; else
  fail "sheet: exit $(cat "$work/win.rc") (Linux $(cat "$work/lin.rc")), or a picture of another size"
fi

# --- the studio over HTTP ----------------------------------------------------------------
# Each studio serves its copy of the patterns; the same requests go to both.
start_studio() {  # start_studio SIDE [NAME]: serves SIDE-studio[-NAME]; its address in $work/SIDE.studio
  local side=$1 folder=$work/$1-studio${2:+-$2}
  mkdir -p "$folder"
  cp "$root"/examples/patterns/* "$root/examples/hatches.json" "$folder/"
  cp "$root/examples/patterns/wave.KSP" "$folder/波線.KSP"  # a Japanese name (CP932 has it)
  if [ "$side" = win ]; then
    (cd "$work/win" && exec env LANG=$wine_locale LC_ALL=$wine_locale wine "$studio_exe" studio \
       "$folder" >"$work/win.studio" 2>"$work/win.studio.err") &
  else
    (cd "$work/lin" && exec "$linux" studio "$folder" \
       >"$work/lin.studio" 2>"$work/lin.studio.err") &
  fi
  studio_pids+=($!)
}
studio_exe=$exe
wait_studios() {  # each prints its address when it listens
  for side in lin win; do
    for _ in $(seq 600); do grep -q '^http://' "$work/$side.studio" 2>/dev/null && break; sleep 0.1; done
  done
}
start_studio lin
start_studio win
wait_studios
request() {  # request SIDE PATH [JSON]: the answer's status line and body in $work/SIDE.answer
  local side=$1 path=$2 body=${3:-}
  local address origin token
  address=$(grep -m1 '^http://' "$work/$side.studio" | tr -d '\r')
  origin=${address%%/\?*}
  token=${address##*token=}
  # The token in the Authorization header, the one way a studio takes it.
  if [ -n "$body" ]; then
    curl -s --max-time 60 -H "Authorization: Bearer $token" \
      -H "Origin: $origin" -H 'Content-Type: application/json' -d "$body" \
      -w '\n%{http_code}\n' "$origin$path"
  else
    curl -s --max-time 60 -H "Authorization: Bearer $token" \
      -w '\n%{http_code}\n' "$origin$path"
  fi >"$work/$side.raw"
  # The served folder's full name, as each system writes it, is the one expected difference.
  sed -e "s|[A-Z]:[/\\\\]*${work//\//[/\\\\]*}[/\\\\]*$side-studio|FOLDER|g" -e "s|$work/$side-studio|FOLDER|g" \
    "$work/$side.raw" >"$work/$side.answer"
}
studio_same() {  # studio_same WHAT PATH [JSON]
  local what=$1; shift
  request lin "$@"
  request win "$@"
  if [ -s "$work/lin.answer" ] && cmp -s "$work/lin.answer" "$work/win.answer"; then pass; else
    fail "studio: $what answers differently"
    local at
    at=$(cmp "$work/lin.answer" "$work/win.answer" 2>/dev/null | awk '{print $5}' | tr -d ,)
    [ -n "$at" ] && for side in lin win; do
      echo "  $side: ...$(tail -c +$((at > 100 ? at - 100 : 1)) "$work/$side.answer" | head -c 250)" >&2
    done
  fi
}
if grep -q '^http://127.0.0.1:' "$work/win.studio" 2>/dev/null; then
  pass
  request win /
  grep -q 'src="/web/main.js"' "$work/win.answer" && pass || fail "studio: no page on Windows"
  studio_same "the catalogue" /api/catalogue
  studio_same "opening a pattern" /api/pattern/open '{"name":"wave.KSP"}'
  studio_same "drawing it" /api/pattern/draw '{"doc":1}'
  studio_same "a new pattern" /api/pattern/new '{"name":"made.KSP"}'
  studio_same "saving it" /api/pattern/save '{"doc":2}'
  studio_same "saving the first under a new name" /api/pattern/save '{"doc":1,"name":"copy.KSP"}'
  studio_same "a name outside the folder" /api/pattern/open '{"name":"../wave.KSP"}'
  studio_same "renaming a file" /api/file/rename '{"kind":"pattern","name":"zigzag.KSP","to":"zag.KSP"}'
  studio_same "renaming over a file" /api/file/rename '{"kind":"pattern","name":"zag.KSP","to":"wave.KSP"}'
  # A file with a second name is kept as on Linux (Wine makes hard links, not reparse points:
  # a link's refusal is not reached here).
  for side in lin win; do ln "$work/$side-studio/made.KSP" "$work/$side-studio/twin.KSP"; done
  studio_same "saving over a file with two names" /api/pattern/save '{"doc":2}'
  for side in lin win; do rm -f "$work/$side-studio/twin.KSP"; done
  # A Japanese name, in the catalogue above too: opened, drawn and saved under another.
  studio_same "opening the Japanese-named pattern" /api/pattern/open '{"name":"波線.KSP"}'
  studio_same "drawing it" /api/pattern/draw '{"doc":3}'
  studio_same "saving it under another Japanese name" /api/pattern/save '{"doc":3,"name":"波線二.KSP"}'
  for f in made.KSP copy.KSP zag.KSP 波線二.KSP; do
    if [ -f "$work/win-studio/$f" ] && cmp -s "$work/lin-studio/$f" "$work/win-studio/$f"; then
      pass; else fail "studio: $f differs or is missing on Windows"; fi
  done
  # A scene's trace through a child filigra.exe, as the scene pane asks for it.
  studio_same "opening a scene" /api/scene/open '{"name":"hatches.json"}'
  studio_same "its trace" /api/scene/trace '{"doc":1}'
  studio_same "saving the scene over its file" /api/scene/save '{"doc":1}'
  for f in hatches.json; do
    if [ -f "$work/win-studio/$f" ] && cmp -s "$work/lin-studio/$f" "$work/win-studio/$f"; then
      pass; else fail "studio: $f differs or is missing on Windows"; fi
  done
else
  fail "studio: no address from the Windows studio"
  head -n 5 "$work/win.studio.err" >&2
fi

# --- names outside the ANSI code page ----------------------------------------------------
# The Windows tool's names reach the system through its wide calls: a folder named in
# Cyrillic and kanji (CP932 has both, the ANSI code page 1252 neither) under a Western
# system's code page, and one named in Hangul (no CP932 form) under the Japanese one.
western="узоры-模様"
hangul="무늬"
for side in lin win; do
  for folder in "$western" "$hangul"; do
    mkdir -p "$work/$side/$folder"
    cp -r "$root/examples/patterns" "$root/examples/hatches.json" "$work/$side/$folder/"
  done
done
wine_locale=C.UTF-8
same "Western code page: trace in $western" -- trace "$western/hatches.json"
same "Western code page: render in $western" --files "$western/hatches.png" -- \
  render "$western/hatches.json" -o "$western/hatches.png"
same "Western code page: check in $western" -- check "$western/patterns/wave.KZS" \
  "$western/patterns/wave.KSP" --folder "$western/patterns/"
same "Western code page: show in $western" --files "$western/wave.png" -- \
  show "$western/patterns/wave.KSP" -o "$western/wave.png"
same "Western code page: export in $western" --files "$western/wave.svg" -- \
  export "$western/patterns/wave.KSP" -o "$western/wave.svg"
same "Western code page: new pattern in $western" --files "$western/mine.KSP" -- \
  new pattern "$western/mine.KSP"
same "Western code page: edit in $western" --changed "$western/mine.KSP" -- \
  edit "$western/mine.KSP" add line 0 50 100 50 --width 10 --yes
same "Western code page: list $western" -- list "$western/patterns"
# The sheet's tiles go to a private folder in the temporary folder, here one named alike
# (set through cmd: Wine takes the temporary folder from its own settings, not from Linux's).
mkdir -p "$work/temp-$western"
run_side win sheet patterns -o sheet-plain.png
(cd "$work/win" && wine cmd /c "set TMP=Z:${work//\//\\}\\temp-$western&& Z:${exe//\//\\} sheet patterns -o sheet-temp.png" \
  >"$work/win.out" 2>"$work/win.err")
if [ -f "$work/win/sheet-temp.png" ] && cmp -s "$work/win/sheet-plain.png" "$work/win/sheet-temp.png" &&
   [ -z "$(ls -A "$work/temp-$western")" ]; then pass; else
  fail "Western code page: the sheet with a temporary folder in $western differs, or left files"
  head -n 3 "$work/win.err" >&2
fi
wine_locale=ja_JP.UTF-8
same "Japanese code page: trace in $hangul" -- trace "$hangul/hatches.json"
same "Japanese code page: render in $hangul" --files "$hangul/hatches.png" -- \
  render "$hangul/hatches.json" -o "$hangul/hatches.png"
same "Japanese code page: check in $hangul (no CP932 form)" -- check "$hangul/patterns/wave.KSP"
# The studio refuses a folder that the library's names cannot hold, as on Linux.
same "Japanese code page: the studio on $hangul (no CP932 form)" -- studio "$hangul"

# The studio serving the Cyrillic and kanji folder under the Western code page: the scene's
# trace comes from a child filigra.exe started in that folder, the program itself in a folder
# named alike.
wine_locale=C.UTF-8
mkdir -p "$work/программа-程序"
cp "$exe" "$work/программа-程序/filigra.exe"
studio_exe="$work/программа-程序/filigra.exe"
start_studio lin "$western"
start_studio win "$western"
wait_studios
if grep -q '^http://127.0.0.1:' "$work/win.studio" 2>/dev/null; then
  pass
  studio_same "$western: the catalogue" /api/catalogue
  studio_same "$western: opening a pattern" /api/pattern/open '{"name":"wave.KSP"}'
  studio_same "$western: drawing it" /api/pattern/draw '{"doc":1}'
  studio_same "$western: saving it under a Cyrillic name" /api/pattern/save \
    '{"doc":1,"name":"копия.KSP"}'
  studio_same "$western: the catalogue after it" /api/catalogue
  studio_same "$western: opening a scene" /api/scene/open '{"name":"hatches.json"}'
  studio_same "$western: its trace" /api/scene/trace '{"doc":1}'
  studio_same "$western: saving the scene over its file" /api/scene/save '{"doc":1}'
  for f in копия.KSP hatches.json; do
    if [ -f "$work/win-studio-$western/$f" ] &&
       cmp -s "$work/lin-studio-$western/$f" "$work/win-studio-$western/$f"; then
      pass; else fail "studio: $western/$f differs or is missing on Windows"; fi
  done
else
  fail "studio: no address from the Windows studio serving $western"
  head -n 5 "$work/win.studio.err" >&2
fi
wine_locale=ja_JP.UTF-8

# --- Ctrl-C in a console ------------------------------------------------------------------
# A pseudo-terminal becomes the program's console under Wine, and Ctrl-C typed in it reaches
# the program as the console's Ctrl-C. (Wine's exit code does not tell a program stopped by it
# from one that returned: the checks look at what each leaves.)
console_start() {  # console_start OUT ARGS...: filigra.exe in a console of its own, in win/
  local out=$1; shift
  rm -f "$work/console.in"
  mkfifo "$work/console.in"
  (cd "$work/win" && SHELL=/bin/bash exec script -qfc \
     "stty cols 1000; exec env LANG=$wine_locale LC_ALL=$wine_locale wine $(printf '%q ' "$exe" "$@")" \
     /dev/null <"$work/console.in" >"$out" 2>&1) &
  console_pid=$!
  exec 8>"$work/console.in"
}
console_ctrl_c() {  # console_ctrl_c: types Ctrl-C and waits for the program's end (a minute)
  printf '\003' >&8
  for _ in $(seq 600); do kill -0 "$console_pid" 2>/dev/null || break; sleep 0.1; done
  if kill -0 "$console_pid" 2>/dev/null; then
    fail "Ctrl-C: the program did not stop"
    kill "$console_pid" 2>/dev/null
  fi
  wait "$console_pid" 2>/dev/null
  exec 8>&-
}
wait_for() {  # wait_for FILE TEXT: until the program wrote TEXT (at most a minute)
  for _ in $(seq 600); do grep -aq "$2" "$1" 2>/dev/null && return 0; sleep 0.1; done
  return 1
}
private_folders() { find "$WINEPREFIX/drive_c/users" -maxdepth 3 -name 'filigra-studio-*' | wc -l; }

# A console shows the names and the library's texts as they are, whatever its code page: a
# name without a CP932 form, and a definition's Japanese comment (given on the command line,
# kept in CP932 in the file, as on Linux).
for side in lin win; do
  mkdir -p "$work/$side/波線"
  cp "$root"/examples/patterns/wave*.KSP "$work/$side/波線/"
done
same "a Japanese comment given on the command line" --files "波線/波線.KZS" -- new definition \
  "波線/波線.KZS" --start "波線/wave-start.KSP" --middle "波線/wave.KSP" --end "波線/wave-end.KSP" \
  --comment "波の線"
console_start "$work/console.out" check "$hangul/patterns/wave.KSP" "波線/波線.KZS"
wait "$console_pid"
exec 8>&-
# The console's cursor moves stand for spaces: only the texts themselves are looked for.
if grep -aq "$hangul/patterns/wave.KSP:" "$work/console.out" && grep -aq '"波の線"' "$work/console.out"
then pass; else
  fail "console: a name or the library's text is not shown as it is"; head -c 400 "$work/console.out" >&2
fi

# A command waiting for its question's answer is stopped with the file as it was and nothing
# left beside it.
cp "$work/win/patterns/wave.KSP" "$work/win/asked.KSP"
console_start "$work/console.out" edit asked.KSP translate 0 5 0
if wait_for "$work/console.out" 'replace it?'; then
  console_ctrl_c
  if cmp -s "$work/win/patterns/wave.KSP" "$work/win/asked.KSP" &&
     [ -z "$(find "$work/win" -maxdepth 1 -name 'asked.KSP?*')" ]; then pass; else
    fail "Ctrl-C at a question: asked.KSP changed, or a file was left beside it"; fi
else
  console_ctrl_c
  fail "Ctrl-C at a question: no question in the console"; head -c 300 "$work/console.out" >&2
fi

# The studio stops cleanly: what it saved is whole, its private folder is gone.
before=$(private_folders)
mkdir -p "$work/win-stop"
cp "$root"/examples/patterns/* "$work/win-stop/"
console_start "$work/console.out" studio "$work/win-stop"
if wait_for "$work/console.out" 'token=[0-9a-f]*'; then
  grep -ao 'http://[^ ]*token=[0-9a-f]*' "$work/console.out" | head -n1 >"$work/win.studio"
  request win /api/pattern/open '{"name":"wave.KSP"}'
  request win /api/pattern/save '{"doc":1,"name":"copy.KSP"}'
  console_ctrl_c
  if cmp -s "$work/lin-studio/copy.KSP" "$work/win-stop/copy.KSP"; then pass; else
    fail "Ctrl-C of the studio: the file it saved differs or is missing"; fi
  if [ "$(private_folders)" = "$before" ]; then pass; else
    fail "Ctrl-C of the studio: its private folder is left (it did not stop by itself)"; fi
else
  console_ctrl_c
  fail "Ctrl-C of the studio: no address in the console"; head -c 300 "$work/console.out" >&2
fi

finish
