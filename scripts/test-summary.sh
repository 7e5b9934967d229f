# The closing line of scripts/test.sh: the results of every runner added up. Sourced; the
# runners' logs are read as they end.
#
#   count_ctest RUN LOG   ctest's closing lines: how many ran, failed and did not run (skipped)
#   count_wine LOG        "wine: N passed, M failed"
#   summary_line          "all: N passed, K skipped (names), M failed"

summary_passed=0
summary_failed=0
summary_skipped=()

count_ctest() {
  local run=$1 log=$2 total failed name
  total=$(sed -n 's/.* tests failed out of \([0-9]*\)$/\1/p' "$log" | tail -n 1)
  failed=$(sed -n 's/.*, \([0-9]*\) tests failed out of [0-9]*$/\1/p' "$log" | tail -n 1)
  local skipped=()
  # "The following tests did not run:" and a line "<tab>NNN - name (Skipped)" for each.
  while IFS= read -r name; do
    skipped+=("$name ($run)")
  done < <(sed -n '/^The following tests did not run:/,/^$/ s/^[[:space:]]*[0-9]* - \(.*\) ([A-Za-z ]*)$/\1/p' "$log")
  summary_passed=$((summary_passed + ${total:-0} - ${failed:-0} - ${#skipped[@]}))
  summary_failed=$((summary_failed + ${failed:-0}))
  summary_skipped+=("${skipped[@]}")
}

count_wine() {
  local log=$1 passed failed
  passed=$(sed -n 's/^wine: \([0-9]*\) passed, [0-9]* failed$/\1/p' "$log" | tail -n 1)
  failed=$(sed -n 's/^wine: [0-9]* passed, \([0-9]*\) failed$/\1/p' "$log" | tail -n 1)
  summary_passed=$((summary_passed + ${passed:-0}))
  summary_failed=$((summary_failed + ${failed:-0}))
}

summary_line() {
  local names=""
  if [ ${#summary_skipped[@]} -gt 0 ]; then
    names=" ($(printf '%s, ' "${summary_skipped[@]}" | sed 's/, $//'))"
  fi
  echo "all: $summary_passed passed, ${#summary_skipped[@]} skipped$names, $summary_failed failed"
}
