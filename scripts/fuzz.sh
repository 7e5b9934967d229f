#!/usr/bin/env bash
# Builds the libFuzzer targets (preset fuzz), replays the inputs of every fault found
# before (fuzz/regressions/<target>/), then fuzzes each target for a bounded time, all
# targets at once, starting from its committed seeds (fuzz/corpus/<target>/).
#
#   scripts/fuzz.sh [seconds] [target ...]     30 seconds and every target by default
#
# What the runs find stays in build/fuzz/runs/<target>/: corpus/ (new inputs), artifacts/
# (crashes, hangs, leaks) and log. Longer runs: docs/fuzzing.md.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
shift || true
all=(hatching_draw_fuzz pattern_file_fuzz definition_file_fuzz kazarisen_draw_fuzz svg_import_fuzz
     svg_style_fuzz studio_request_fuzz lossless_read_fuzz)
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=("${all[@]}")
fi

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$(nproc)" --target "${targets[@]}"
bin=build/fuzz/fuzz
runs=build/fuzz/runs
# Every run writes its files; in memory that is twice as fast as on disk.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi

# An input is not run for longer than this many seconds; slower counts as a hang.
per_input=10
# The decorative line's inputs carry four files; drawings are longer than patterns.
declare -A max_len=([kazarisen_draw_fuzz]=16384 [svg_import_fuzz]=65536)

mkdir -p "$runs"
for t in "${targets[@]}"; do
  if compgen -G "fuzz/regressions/$t/*" >/dev/null; then
    echo "== $t: replaying fuzz/regressions/$t"
    "$bin/$t" -timeout=$per_input fuzz/regressions/$t/* >"$runs/$t.replay.log" 2>&1 || {
      cat "$runs/$t.replay.log"
      echo "FAIL: $t fails on a stored regression input" >&2
      exit 1
    }
  fi
done

declare -A pid
for t in "${targets[@]}"; do
  mkdir -p "$runs/$t/corpus" "$runs/$t/artifacts"
  "$bin/$t" -max_total_time="$seconds" -timeout=$per_input -rss_limit_mb=2048 \
    -max_len="${max_len[$t]:-4096}" -print_final_stats=1 \
    -artifact_prefix="$runs/$t/artifacts/" "$runs/$t/corpus" "fuzz/corpus/$t" \
    >"$runs/$t/log" 2>&1 &
  pid[$t]=$!
done

status=0
for t in "${targets[@]}"; do
  if wait "${pid[$t]}"; then
    result=ok
  else
    result=FAIL
    status=1
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$runs/$t/log" | tail -1)
  corpus=$(ls "$runs/$t/corpus" | wc -l)
  printf '%-22s %-4s %12s executions, %6s inputs in its corpus\n' "$t" "$result" "${execs:-?}" \
    "$corpus"
  if [ "$result" = FAIL ]; then
    grep -E 'ERROR|SUMMARY|runtime error|property failed|Test unit written' "$runs/$t/log" |
      head -20 >&2
  fi
done
exit $status
