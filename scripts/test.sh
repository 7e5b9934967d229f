#!/usr/bin/env bash
# Sets everything up and runs every test: the developer build, the sanitizer build, the fuzz
# targets, the 32-bit Windows DLL and the Windows tool (cross builds, run under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

# How many tests passed, were skipped (and which) and failed, added up over the runs below
# for the closing line.
source scripts/test-summary.sh

for preset in dev asan; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs" | tee "build/$preset/ctest-summary.log"
  count_ctest "$preset" "build/$preset/ctest-summary.log"
done

# Every fuzz target for 30 seconds (clang, with the sanitizers) after replaying the inputs
# of the faults found before; longer runs: docs/fuzzing.md.
echo "== starting the fuzz targets (all at once for 30 s; quiet until they end)"
scripts/fuzz.sh 30

# The Windows build must compile and link with MinGW-w64 (i686).
cmake --preset mingw32 >/dev/null
cmake --build --preset mingw32 -j "$jobs"

# --- Windows: Filigra.dll under Wine ---------------------------------------------------------
# Installs Wine (wine32, the ja_JP.UTF-8 locale, a prefix under build/) when missing, then
# checks the DLL's tables and compares its traces with the Linux build's.
echo "== starting Wine's set-up (the first run installs Wine and makes its prefix: minutes, quiet)"
scripts/install-wine.sh
tests/windows/run_wine_tests.sh build/mingw32 build/dev/tools/filigra | tee build/mingw32/wine-summary.log
count_wine build/mingw32/wine-summary.log

# The Windows zip: Filigra.dll, the header and how a host loads them (run under Wine).
tests/install/zip_test.sh build/mingw32 build/dev/tools/filigra

# --- Windows: filigra.exe, the tool and the studio, under Wine ------------------------------
# The tool's libraries for Windows are built once from Debian's packages (scripts/windows-deps.sh,
# cached under build/windows-deps by their inputs), then the 32-bit and the 64-bit tool; the
# 32-bit one (Wine here is 32-bit) runs every command beside the Linux tool of this run, and
# the zips are made and checked.
echo "== starting the Windows tool (its libraries are built on the first run: minutes, quiet)"
for preset in win32-tool win64-tool; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
done
tests/windows/run_wine_tool_tests.sh build/win32-tool build/dev/tools/filigra |
  tee build/win32-tool/wine-summary.log
count_wine build/win32-tool/wine-summary.log
tests/windows/run_wine_unit_tests.sh build/win32-tool | tee build/win32-tool/wine-unit-summary.log
count_wine build/win32-tool/wine-unit-summary.log
tests/install/tool_zip_test.sh build/win32-tool build/dev/tools/filigra
tests/install/tool_zip_test.sh build/win64-tool

# Every step above stops the script on a failure, so reaching here means none failed; a
# test that skipped itself (as a user the tests lack) is named, not counted as passed.
summary_line
