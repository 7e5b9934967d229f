#!/usr/bin/env bash
# The unit tests of the Windows tool's build (tests/windows/tool) under Wine, one program after
# the other (some read the same checked-in files, which the library opens shared with nobody).
# Usage: tests/windows/run_wine_unit_tests.sh BUILD   (the win32-tool build folder)
# Prints each program's result and "wine: N passed, M failed" last (N, M: test cases).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:?usage: run_wine_unit_tests.sh BUILD}" && pwd)
list=$build/tests/windows/tool/wine_tests.txt
[ -f "$list" ] || { echo "no $list: configure the win32-tool preset with the tests" >&2
                    echo "wine: 0 passed, 1 failed"; exit 1; }

export WINEPREFIX=${WINEPREFIX:-$root/build/wine}
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY
"$root/scripts/install-wine.sh" "$WINEPREFIX" >/dev/null || { echo "wine: 0 passed, 1 failed"; exit 1; }
LC_ALL=ja_JP.UTF-8 wineserver -p >/dev/null 2>&1
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT

passed=0 failed=0
while IFS= read -r name; do
  [ -n "$name" ] || continue
  exe=$build/tests/windows/tool/$name.exe
  log=$build/tests/windows/tool/$name.log
  rc=0
  (cd "$root" && LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8 wine "$exe") >"$log" 2>&1 || rc=$?
  p=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) tests\?\..*/\1/p' "$log" | tail -n 1)
  f=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) tests\?, listed below:.*/\1/p' "$log" | tail -n 1)
  p=${p:-0} f=${f:-0}
  if [ "$rc" -ne 0 ] && [ "$f" -eq 0 ]; then f=1; fi  # it did not get to its summary
  passed=$((passed + p)) failed=$((failed + f))
  echo "$name: $p passed, $f failed$([ "$f" -gt 0 ] && echo " (see $log)")"
  [ "$f" -gt 0 ] && grep '^\[  FAILED  \]' "$log" | head -n 10 >&2
done <"$list"
echo "wine: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
