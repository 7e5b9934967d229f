#!/usr/bin/env bash
# Sets everything up and runs every test: the developer build, the sanitizer build, the fuzz
# targets and the 32-bit Windows cross build.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
jobs=$(nproc)

# How many tests passed, added up over the runs below for the closing line.
passed=0
count_passed() {  # count_passed LOG: the number in the runner's closing line
  local n
  n=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p; s/^wine: \([0-9]*\) passed, 0 failed$/\1/p' "$1" | tail -n 1)
  passed=$((passed + ${n:-0}))
}

for preset in dev asan; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs" | tee "build/$preset/ctest-summary.log"
  count_passed "build/$preset/ctest-summary.log"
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
count_passed build/mingw32/wine-summary.log

# The Windows zip: Filigra.dll, the header and how a host loads them (run under Wine).
tests/install/zip_test.sh build/mingw32 build/dev/tools/filigra

# Every step above stops the script on a failure, so reaching here means all passed.
echo "all: $passed passed, 0 failed"
