#!/usr/bin/env bash
# The bash completion script on the built tool: what it offers after a few command lines.
# Usage: completion_test.sh TOOL COMPLETION_SCRIPT PROJECT_ROOT
set -uo pipefail
tool=$1 script=$2 root=$3
PATH=$(dirname "$tool"):$PATH
# shellcheck source=/dev/null
source "$script"
cd "$root" || exit 1

failures=0
# expect "WORD WORD ... CURRENT" "the offers, sorted, space-separated"
expect() {
  local line=$1 want=$2 got
  read -r -a COMP_WORDS <<<"$line"
  [[ $line == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _filigra
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//')
  if [[ $got != "$want" ]]; then
    echo "FAILED: '$line' offers '$got', not '$want'"
    failures=$((failures + 1))
  fi
}

expect "filigra tr" "trace"
expect "filigra s" "sheet show studio"
expect "filigra help ed" "edit"
expect "filigra edit examples/patterns/wave.KSP " \
       "add convert move-point remove set steps translate"
expect "filigra edit F.KSP add " "bezier line"
expect "filigra new " "definition pattern scene"
expect "filigra render --fo" "--force --format"
expect "filigra edit F.KSP set --w" "--width"
expect "filigra trace examples/hatch" "examples/hatch-basic.json examples/hatches.json"
expect "filigra check examples/patterns/wave" \
       "examples/patterns/wave-end.KSP examples/patterns/wave-start.KSP examples/patterns/wave.KSP examples/patterns/wave.KZS"
expect "filigra import examples/drawings/s" "examples/drawings/sprig.svg"
expect "filigra list examples/pat" "examples/patterns"

[[ $failures -eq 0 ]] && echo "completion_test: ok"
exit $((failures > 0))
