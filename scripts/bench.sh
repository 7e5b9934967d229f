#!/bin/sh
# Builds and runs the benchmarks and prints the headline ratios of that one run.
#
#   scripts/bench.sh                 the whole run (about a quarter of an hour)
#   scripts/bench.sh --quick         one repetition of each benchmark, shorter timing
#   scripts/bench.sh -- ARGS...      ARGS passed on to filigra_bench
#
# The run's JSON is kept in build/bench/bench-results.json (and the scaling pass with
# freshly mapped memory in bench-results-fresh-memory.json). Exit status 1 when a target
# is missed. Nothing here is part of the tests.
set -eu

cd "$(dirname "$0")/.."
repetitions=5
min_time=0.2
while [ $# -gt 0 ]; do
    case "$1" in
        --quick) repetitions=1; min_time=0.1; shift ;;
        --) shift; break ;;
        *) echo "usage: $0 [--quick] [-- benchmark arguments]" >&2; exit 2 ;;
    esac
done

cmake --preset bench >/dev/null
cmake --build --preset bench --target filigra_bench filigra_studio_bench filigra_tool

results=build/bench/bench-results.json
# Repetitions are interleaved at random, so that a slow spell of a busy machine spreads
# over all benchmarks instead of falling on one of a pair; the report takes medians.
build/bench/bench/filigra_bench \
    --benchmark_repetitions="$repetitions" \
    --benchmark_enable_random_interleaving=true \
    --benchmark_min_time="$min_time" \
    --benchmark_out="$results" --benchmark_out_format=json \
    "$@" >&2
# A second, short pass for the scaling figure only, with every heap block above 512 KiB
# freshly mapped at every call (as a Windows heap does with large blocks). By default the
# C library recycles blocks below 32 MiB between calls but maps a larger one afresh each
# time. The library keeps a path's arrays up to 2^20 records between calls itself, so this
# pass shows what the other blocks of a call cost when they are fresh.
fresh=build/bench/bench-results-fresh-memory.json
GLIBC_TUNABLES=glibc.malloc.mmap_threshold=524288 build/bench/bench/filigra_bench \
    --benchmark_filter='^kazarisen/library/.*/line/' \
    --benchmark_repetitions="$repetitions" \
    --benchmark_enable_random_interleaving=true \
    --benchmark_min_time="$min_time" \
    --benchmark_out="$fresh" --benchmark_out_format=json >&2
missed=0
python3 bench/report.py "$results" --fresh-memory "$fresh" || missed=$?

# The studio: an edit's and a preview's round trip, in process and through the server,
# then the redraws a second of a drag in headless Chromium.
build/bench/bench/filigra_studio_bench --benchmark_min_time="$min_time" \
    --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true
/usr/bin/python3 bench/studio_drag_bench.py --tool build/bench/tools/filigra \
    --patterns examples/patterns
# Six programs tracing one scene with the same files, against six with copies of them.
/usr/bin/python3 bench/parallel_trace_bench.py --tool build/bench/tools/filigra \
    --patterns examples/patterns --rounds "$((repetitions * 4))"
exit "$missed"
