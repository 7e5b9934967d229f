#!/usr/bin/env bash
# The closing line of scripts/test.sh from runners' logs: a test that ctest skipped is named
# and not counted as passed; failures are counted from the runner's own line.
set -euo pipefail
source "$1/scripts/test-summary.sh"
logs=$(mktemp -d)
trap 'rm -rf "$logs"' EXIT

cat >"$logs/dev.log" <<'LOG'
10/10 Test  #10: Other.Test ...   Passed    0.01 sec

100% tests passed, 0 tests failed out of 10

Total Test time (real) =   1.00 sec

The following tests did not run:
	  3 - Search.FileWithoutPermission (Skipped)
	  7 - Trace.UnreadableScene (Skipped)
LOG
cat >"$logs/asan.log" <<'LOG'
80% tests passed, 2 tests failed out of 10

Total Test time (real) =   1.00 sec

The following tests did not run:
	  3 - Search.FileWithoutPermission (Skipped)

The following tests FAILED:
	  4 - A.B (Failed)
	  5 - C.D (Failed)
LOG
# The runner's closing line counts, not a like line printed before it.
printf 'wine: 2 passed, 1 failed\nFAIL: a first try\nwine: 5 passed, 0 failed\n' >"$logs/wine.log"

count_ctest dev "$logs/dev.log"
count_ctest asan "$logs/asan.log"
count_wine "$logs/wine.log"
got=$(summary_line)
want="all: 20 passed, 3 skipped (Search.FileWithoutPermission (dev), Trace.UnreadableScene (dev), Search.FileWithoutPermission (asan)), 2 failed"
if [ "$got" != "$want" ]; then
  printf 'closing line\n  got:  %s\n  want: %s\n' "$got" "$want" >&2
  exit 1
fi

# Nothing skipped: no list.
summary_passed=0 summary_failed=0 summary_skipped=()
count_wine "$logs/wine.log"
got=$(summary_line)
[ "$got" = "all: 5 passed, 0 skipped, 0 failed" ] || { echo "got: $got" >&2; exit 1; }
echo "ok"
